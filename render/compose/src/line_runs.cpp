#include "line_runs.hpp"

#include <fribidi.h>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>
#include <numeric>

namespace morlix::reveal {
namespace {

bool is_real_script(hb_script_t s) {
  return s != HB_SCRIPT_COMMON && s != HB_SCRIPT_INHERITED && s != HB_SCRIPT_UNKNOWN;
}

// Each character's script; neutral ones take the script before them (or, at the start,
// the first one after), so a space or a mark never splits a word's run.
std::vector<hb_script_t> resolved_scripts(std::u32string_view text) {
  hb_unicode_funcs_t* funcs = hb_unicode_funcs_get_default();
  std::vector<hb_script_t> scripts(text.size(), HB_SCRIPT_COMMON);
  hb_script_t last = HB_SCRIPT_COMMON;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const hb_script_t s = hb_unicode_script(funcs, text[i]);
    if (is_real_script(s)) {
      if (!is_real_script(last)) {
        for (std::size_t j = 0; j < i; ++j) scripts[j] = s;
      }
      last = s;
    } else if (!is_real_script(last)) {
      continue;
    }
    scripts[i] = last;
  }
  return scripts;
}

// Embedding levels in a left-to-right paragraph, and the reading order FriBidi gives them:
// visual position -> logical index. Without bidi information the line stays as written.
struct BidiOrder {
  std::vector<FriBidiLevel> levels;
  std::vector<FriBidiStrIndex> visual_to_logical;
};

BidiOrder bidi_order(std::u32string_view text) {
  const auto n = static_cast<FriBidiStrIndex>(text.size());
  BidiOrder order;
  order.levels.assign(text.size(), 0);
  order.visual_to_logical.resize(text.size());
  std::iota(order.visual_to_logical.begin(), order.visual_to_logical.end(), 0);
  const auto* chars = reinterpret_cast<const FriBidiChar*>(text.data());
  std::vector<FriBidiCharType> types(text.size());
  std::vector<FriBidiBracketType> brackets(text.size());
  fribidi_get_bidi_types(chars, n, types.data());
  fribidi_get_bracket_types(chars, n, types.data(), brackets.data());
  FriBidiParType base = FRIBIDI_PAR_LTR;
  if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), n, &base,
                                          order.levels.data()) == 0) {
    order.levels.assign(text.size(), 0);
    return order;
  }
  // No flags: marks stay with their letters, HarfBuzz places them within each run.
  if (fribidi_reorder_line(0, types.data(), n, 0, base, order.levels.data(), nullptr,
                           order.visual_to_logical.data()) == 0) {
    order.levels.assign(text.size(), 0);
    std::iota(order.visual_to_logical.begin(), order.visual_to_logical.end(), 0);
  }
  return order;
}

}  // namespace

std::vector<std::size_t> cluster_starts(std::u32string_view text) {
  std::vector<std::size_t> starts;
  if (text.empty()) return {0};
  const icu::UnicodeString u16 = icu::UnicodeString::fromUTF32(
      reinterpret_cast<const UChar32*>(text.data()), static_cast<int32_t>(text.size()));
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> breaks(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status) || !breaks) {
    // Without ICU's data every character stands alone.
    for (std::size_t i = 0; i <= text.size(); ++i) starts.push_back(i);
    return starts;
  }
  breaks->setText(u16);
  for (int32_t b = breaks->first(); b != icu::BreakIterator::DONE; b = breaks->next()) {
    starts.push_back(static_cast<std::size_t>(u16.countChar32(0, b)));
  }
  return starts;
}

std::vector<TextRun> visual_runs(std::u32string_view text, std::span<const int> face_of) {
  std::vector<TextRun> logical;
  if (text.empty()) return logical;
  const std::vector<hb_script_t> scripts = resolved_scripts(text);
  const BidiOrder order = bidi_order(text);
  std::vector<std::size_t> run_of(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool same = !logical.empty() && logical.back().face == face_of[i] &&
                      logical.back().script == scripts[i] && order.levels[i] == order.levels[i - 1];
    if (!same) {
      logical.push_back(TextRun{i, i, face_of[i], scripts[i], (order.levels[i] & 1) != 0});
    }
    logical.back().end = i + 1;
    run_of[i] = logical.size() - 1;
  }
  // A run has one level, so its characters stand together in the reading order.
  std::vector<TextRun> visual;
  std::size_t last = logical.size();
  for (const FriBidiStrIndex index : order.visual_to_logical) {
    const std::size_t run = run_of[static_cast<std::size_t>(index)];
    if (run != last) visual.push_back(logical[run]);
    last = run;
  }
  return visual;
}

}  // namespace morlix::reveal
