#pragma once
// Splits a line of lettering into the runs HarfBuzz shapes one at a time: letters of one
// face, one script and one direction, standing in the order a reader sees them.
#include <hb.h>

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

namespace morlix::reveal {

// Where each user-perceived character (a letter with its marks, an emoji sequence, a flag)
// starts, plus the text's end: the units a face is chosen for.
std::vector<std::size_t> cluster_starts(std::u32string_view text);

struct TextRun {
  std::size_t start = 0;  // [start, end) in the text
  std::size_t end = 0;
  int face = 0;
  hb_script_t script = HB_SCRIPT_COMMON;
  bool rtl = false;
};

// Runs of characters sharing a face (`face_of`, one per character), a script and a
// direction, listed left to right. The line reads as a left-to-right paragraph, as the
// studio's page shows it, so "IT'S" stays first; right-to-left words within it stand in
// their own order (Unicode bidi, by GNU FriBidi). Digits, spaces and punctuation take the
// script of the letters before them.
std::vector<TextRun> visual_runs(std::u32string_view text, std::span<const int> face_of);

}  // namespace morlix::reveal
