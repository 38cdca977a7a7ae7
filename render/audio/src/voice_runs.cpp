#include "voice_runs.hpp"

#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <memory>

#include "announced_line.hpp"

namespace morlix::reveal::audio {
namespace {

// Every job voice reads Latin letters up to Latin Extended-A; past it, espeak-ng spells a
// word out letter by letter, naming the one it lacks.
constexpr char32_t kLastReadLatin = 0x17F;

bool is_vietnamese_letter(char32_t c) {
  // The horned vowels and the stacked tone-and-quality letters only Vietnamese writes.
  return (c >= 0x1EA0 && c <= 0x1EF9) || c == 0x01A0 || c == 0x01A1 || c == 0x01AF || c == 0x01B0;
}

bool is_persian_letter(char32_t c) {
  // پ چ ژ گ ک ی: the Arabic voice names these instead of reading them.
  return c == 0x067E || c == 0x0686 || c == 0x0698 || c == 0x06AF || c == 0x06A9 || c == 0x06CC;
}

// A character no voice should be handed: symbols (which speech engines name aloud),
// joiners and other invisible formatting, and code points with no meaning.
bool is_unspeakable(char32_t c) {
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_MATH_SYMBOL:
    case U_CURRENCY_SYMBOL:
    case U_MODIFIER_SYMBOL:
    case U_OTHER_SYMBOL:
    case U_FORMAT_CHAR:
    case U_CONTROL_CHAR:
    case U_PRIVATE_USE_CHAR:
    case U_SURROGATE:
    case U_UNASSIGNED:
      return true;
    default:
      return false;
  }
}

constexpr int kNeutral = -1;  // digits, punctuation, marks: they join the letters around them
constexpr int kGap = -2;      // a word break, or something left unspoken

int script_of(char32_t c) {
  if (u_isUWhiteSpace(static_cast<UChar32>(c)) || is_unspeakable(c)) return kGap;
  UErrorCode status = U_ZERO_ERROR;
  const UScriptCode s = uscript_getScript(static_cast<UChar32>(c), &status);
  if (U_FAILURE(status)) return kGap;
  if (s == USCRIPT_COMMON || s == USCRIPT_INHERITED) return kNeutral;
  if (s == USCRIPT_LATIN || !voice_for_script(s).empty()) return s;
  return kGap;
}

struct ScriptRun {
  std::u32string text;
  int script = USCRIPT_LATIN;
  bool spaced = false;  // a word break stands before it
};

// The name cut into runs of one script; neutral characters take the script of the letters
// before them (at the start, of the first letter after).
std::vector<ScriptRun> script_runs(std::u32string_view name) {
  std::vector<int> scripts(name.size());
  int first = kNeutral;
  for (std::size_t i = 0; i < name.size(); ++i) {
    scripts[i] = script_of(name[i]);
    if (scripts[i] >= 0 && first == kNeutral) first = scripts[i];
  }
  if (first == kNeutral) first = USCRIPT_LATIN;  // digits alone: the job's voice reads them
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (scripts[i] >= 0) break;
    if (scripts[i] == kNeutral) scripts[i] = first;
  }
  std::vector<ScriptRun> runs;
  int current = first;
  bool gap = false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    int s = scripts[i];
    if (s == kGap) {
      gap = true;
      continue;
    }
    if (s == kNeutral) s = current;
    current = s;
    if (runs.empty() || runs.back().script != s) {
      runs.push_back(ScriptRun{{}, s, gap && !runs.empty()});
    } else if (gap) {
      runs.back().text.push_back(U' ');
    }
    gap = false;
    runs.back().text.push_back(name[i]);
  }
  return runs;
}

// Latin letters past what the job's voice reads, as their plain base letters ("ș" -> "s",
// "ǆ" -> "dz"); what still has no plain form is left out.
std::u32string fold_latin(std::u32string_view text) {
  if (std::all_of(text.begin(), text.end(), [](char32_t c) { return c <= kLastReadLatin; }))
    return std::u32string(text);
  UErrorCode status = U_ZERO_ERROR;
  const std::unique_ptr<icu::Transliterator> to_ascii(
      icu::Transliterator::createInstance("Latin-ASCII", UTRANS_FORWARD, status));
  std::u32string out;
  for (char32_t c : text) {
    if (c <= kLastReadLatin) {
      out.push_back(c);
      continue;
    }
    if (U_FAILURE(status) || !to_ascii) continue;
    icu::UnicodeString one(static_cast<UChar32>(c));
    to_ascii->transliterate(one);
    for (int32_t i = 0; i < one.length(); i = one.moveIndex32(i, 1)) {
      const auto folded = static_cast<char32_t>(one.char32At(i));
      if (folded <= kLastReadLatin && !is_unspeakable(folded)) out.push_back(folded);
    }
  }
  return out;
}

std::u32string nfkc(const std::string& text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* norm = icu::Normalizer2::getNFKCInstance(status);
  const std::u32string decoded = decode_utf8(text);
  if (U_FAILURE(status) || norm == nullptr) return decoded;
  // Compatibility forms become what they stand for: full-width "ＡＬＩ" is "ALI", a ligature
  // its letters, a decomposed "ễ" the one letter.
  const icu::UnicodeString in = icu::UnicodeString::fromUTF32(
      reinterpret_cast<const UChar32*>(decoded.data()), static_cast<int32_t>(decoded.size()));
  const icu::UnicodeString out = norm->normalize(in, status);
  if (U_FAILURE(status)) return decoded;
  std::u32string result(static_cast<std::size_t>(out.countChar32()), U'\0');
  const int32_t n = out.toUTF32(reinterpret_cast<UChar32*>(result.data()),
                                static_cast<int32_t>(result.size()), status);
  result.resize(U_SUCCESS(status) ? static_cast<std::size_t>(n) : 0);
  return result;
}

bool has_letter_or_digit(std::u32string_view text) {
  return std::any_of(text.begin(), text.end(),
                     [](char32_t c) { return u_isalnum(static_cast<UChar32>(c)) != 0; });
}

}  // namespace

std::string_view voice_for_script(int script) {
  switch (script) {
    case USCRIPT_HAN:
      // The plain Mandarin voice reads the pinyin it looks characters up in as English.
      return "cmn-latn-pinyin";
    case USCRIPT_HIRAGANA:
    case USCRIPT_KATAKANA:
      return "ja";
    case USCRIPT_HANGUL:
      return "ko";
    case USCRIPT_ARABIC:
      return "ar";
    case USCRIPT_HEBREW:
      return "he";
    case USCRIPT_CYRILLIC:
      return "ru";
    case USCRIPT_GREEK:
      return "el";
    case USCRIPT_DEVANAGARI:
      return "hi";
    case USCRIPT_BENGALI:
      return "bn";
    case USCRIPT_GURMUKHI:
      return "pa";
    case USCRIPT_GUJARATI:
      return "gu";
    case USCRIPT_ORIYA:
      return "or";
    case USCRIPT_TAMIL:
      return "ta";
    case USCRIPT_TELUGU:
      return "te";
    case USCRIPT_KANNADA:
      return "kn";
    case USCRIPT_MALAYALAM:
      return "ml";
    case USCRIPT_SINHALA:
      return "si";
    case USCRIPT_THAI:
      return "th";
    case USCRIPT_MYANMAR:
      return "my";
    case USCRIPT_GEORGIAN:
      return "ka";
    case USCRIPT_ARMENIAN:
      return "hy";
    case USCRIPT_ETHIOPIC:
      return "am";
    default:
      return {};
  }
}

std::vector<VoiceRun> answer_runs(std::string_view submitted, render::Language lang) {
  const std::string job_voice(voice_name(lang));
  std::vector<VoiceRun> runs{{spoken_prefix(lang), job_voice, true}};
  bool spaced = true;  // between the prefix and the name
  for (ScriptRun& run : script_runs(nfkc(spoken_name(submitted, lang)))) {
    VoiceRun next;
    next.required = false;
    if (run.script == USCRIPT_LATIN) {
      if (std::any_of(run.text.begin(), run.text.end(), is_vietnamese_letter)) {
        next.voice = "vi";
      } else {
        run.text = fold_latin(run.text);
        next.voice = job_voice;
        next.required = true;
      }
    } else if (run.script == USCRIPT_ARABIC &&
               std::any_of(run.text.begin(), run.text.end(), is_persian_letter)) {
      next.voice = "fa";
    } else {
      next.voice = std::string(voice_for_script(run.script));
    }
    spaced = spaced || run.spaced;
    if (!has_letter_or_digit(run.text)) continue;
    next.text = encode_utf8(run.text);
    if (runs.back().voice == next.voice) {
      runs.back().text += (spaced ? " " : "") + next.text;
      runs.back().required = runs.back().required || next.required;
    } else {
      runs.push_back(std::move(next));
    }
    spaced = false;
  }
  runs.back().text += "!";
  return runs;
}

}  // namespace morlix::reveal::audio
