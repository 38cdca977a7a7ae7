#pragma once
// What the cut-out will look like as a silhouette, judged before anything is rendered.
#include <string_view>

#include "morlix/render/image.hpp"

namespace morlix::render {

enum class CutoutVerdict {
  ok,
  small_subject,     // the subject is a small part of the photo: a speck in the video
  close_up,          // the subject fills the photo and is cut on three or four sides: a slab
  several_subjects,  // two or more comparable regions: nobody can tell who it is
};

// The wire spelling: "ok", "small_subject", ...
constexpr std::string_view to_string(CutoutVerdict verdict) {
  switch (verdict) {
    case CutoutVerdict::small_subject:
      return "small_subject";
    case CutoutVerdict::close_up:
      return "close_up";
    case CutoutVerdict::several_subjects:
      return "several_subjects";
    case CutoutVerdict::ok:
      break;
  }
  return "ok";
}

// Judges a cleaned-up mask (0 background .. 255 subject) that has a subject at all.
CutoutVerdict judge_cutout(const Mask& mask);

}  // namespace morlix::render
