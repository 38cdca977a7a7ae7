/*
 * Turns a submitted name into the text the video shows and the text the announcer reads, in the
 * job's language. Bytes are decoded to code points by a lenient UTF-8 decoder, tidied the way a
 * browser would show them, and replaced by the language's blank name when nothing is left. ICU
 * then cases the result with the job's locale: upper case for the shown line, and title case for
 * the spoken one after emoji are removed. Fixed words and voice names come from a generated table
 * indexed by the language's value.
 */
#include "announced_line.hpp"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "reveal_lines_data.hpp"

namespace morlix::reveal {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// texts() indexes the table by the Language value, so a language added without its texts would
// read past the end; this assert stops that at build time.
static_assert(generated::kLines.size() == render::ContractIds<render::Language>::ids.size());

const generated::LineTexts& texts(render::Language lang) {
  return generated::kLines[static_cast<std::size_t>(lang)];
}

// Case rules come from ICU with the job's language (its contract id is its locale), never from
// the process locale, so only a Turkish job turns "i" into "İ".
icu::Locale case_locale(render::Language lang) {
  return icu::Locale(std::string(render::to_string(lang)).c_str());
}

icu::UnicodeString to_icu(std::u32string_view text) {
  return icu::UnicodeString::fromUTF32(reinterpret_cast<const UChar32*>(text.data()),
                                       static_cast<int32_t>(text.size()));
}

std::u32string from_icu(const icu::UnicodeString& text) {
  // Sized by code point count, not by UTF-16 units; if the conversion fails, the result is empty
  // rather than partial.
  std::u32string out(static_cast<std::size_t>(text.countChar32()), U'\0');
  UErrorCode status = U_ZERO_ERROR;
  const int32_t n = text.toUTF32(reinterpret_cast<UChar32*>(out.data()),
                                 static_cast<int32_t>(out.size()), status);
  out.resize(U_SUCCESS(status) ? static_cast<std::size_t>(n) : 0);
  return out;
}

// Tab, newline and the other C0 blanks are checked here before is_control, so tidy turns them into
// a space instead of dropping them.
bool is_space(char32_t c) {
  switch (c) {
    case U' ':
    case U'\t':
    case U'\n':
    case U'\r':
    case U'\v':
    case U'\f':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// Trim, collapse blank runs, drop controls: what a browser shows for the same text.
std::u32string tidy(std::string_view submitted) {
  std::u32string out;
  // Blanks only mark a space as pending, and it is written just before the next kept character; so
  // leading and trailing blanks vanish and runs collapse. For example, "  a \t\x01 b " gives "a
  // b".
  bool pending_space = false;
  for (char32_t c : decode_utf8(submitted)) {
    if (is_space(c)) {
      pending_space = !out.empty();
      continue;
    }
    if (is_control(c)) continue;
    if (pending_space) out.push_back(U' ');
    pending_space = false;
    out.push_back(c);
  }
  return out;
}

// A blank name is announced as the contract's blank name, cased like any other: the studio
// sends the same text for a blank field, so every road says the same.
std::u32string name_or_blank_name(std::string_view submitted, render::Language lang) {
  std::u32string name = tidy(submitted);
  // The blank name is tidied too, so it reaches the casing step in the same form as a typed name.
  return name.empty() ? tidy(render::blank_name(lang)) : name;
}

}  // namespace

// Reads each sequence by the prefix of its lead byte. For example, C3 A9 gives cp 0x03, then (0x03
// << 6) | 0x29 = U+00E9.
std::u32string decode_utf8(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    int extra = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if (b0 < 0x80) {
      out.push_back(b0);
      ++i;
      continue;
    } else if ((b0 & 0xE0) == 0xC0) {
      extra = 1, cp = b0 & 0x1Fu, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
      extra = 2, cp = b0 & 0x0Fu, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
      extra = 3, cp = b0 & 0x07u, min = 0x10000;
    } else {
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    std::size_t j = 1;
    for (; j <= static_cast<std::size_t>(extra); ++j) {
      if (i + j >= text.size()) break;
      const auto b = static_cast<unsigned char>(text[i + j]);
      if ((b & 0xC0) != 0x80) break;
      cp = (cp << 6) | (b & 0x3Fu);
    }
    // A missing or wrong continuation byte ends the sequence early. For example, E2 41 gives
    // U+FFFD, then the 'A' is read again as its own character.
    if (j <= static_cast<std::size_t>(extra)) {
      // Truncated sequence: replace what was read, resume at the offending byte.
      out.push_back(kReplacement);
      i += j;
      continue;
    }
    // Overlong forms (C0 80 decodes to 0, below min 0x80), values above U+10FFFF and UTF-16
    // surrogates all become U+FFFD.
    const bool bad = cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF);
    out.push_back(bad ? kReplacement : cp);
    i += j;
  }
  return out;
}

// One to four bytes per code point by range. For example, U+20AC is at least 0x800 and below
// 0x10000, so it becomes E2 82 AC; out-of-range values and surrogates are written as U+FFFD.
std::string encode_utf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacement;
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::u32string announced_name(std::string_view submitted, render::Language lang) {
  const std::u32string name = name_or_blank_name(submitted, lang);
  icu::UnicodeString text = to_icu(name);
  // ICU upper-casing can change the length (German sharp s becomes "SS"), which is why from_icu
  // counts code points afresh.
  text.toUpper(case_locale(lang));
  return from_icu(text);
}

std::u32string answer_line(std::string_view submitted, render::Language lang) {
  return decode_utf8(texts(lang).reveal_prefix) + U" " + announced_name(submitted, lang) + U"!";
}

std::u32string question_line(render::Language lang) { return decode_utf8(texts(lang).question); }

bool is_emoji_part(char32_t c) {
  const auto cp = static_cast<UChar32>(c);
  // Besides ICU's emoji properties, this counts the zero-width joiner, both variation selectors,
  // the combining keycap and the tag characters E0020 to E007F, so no piece of a sequence is left
  // behind.
  return u_hasBinaryProperty(cp, UCHAR_EXTENDED_PICTOGRAPHIC) ||
         u_hasBinaryProperty(cp, UCHAR_REGIONAL_INDICATOR) ||
         u_hasBinaryProperty(cp, UCHAR_EMOJI_MODIFIER) || c == 0x200D || c == 0xFE0E ||
         c == 0xFE0F || c == 0x20E3 || (c >= 0xE0020 && c <= 0xE007F);
}

std::string spoken_name(std::string_view submitted, render::Language lang) {
  // Emoji go, and the blanks they leave collapse as in the shown line.
  const std::u32string shown = name_or_blank_name(submitted, lang);
  std::u32string kept;
  for (char32_t c : shown) {
    if (!is_emoji_part(c)) kept.push_back(c);
  }
  // The text is encoded again only so that tidy can run a second time and collapse the blanks that
  // removed emoji leave, as in "Ana <emoji> Li" becoming "Ana Li".
  const std::u32string name = tidy(encode_utf8(kept));
  if (name.empty()) return {};
  icu::UnicodeString text = to_icu(name);
  // Word by word, as a person's name is written.
  text.toTitle(nullptr, case_locale(lang));
  return encode_utf8(from_icu(text));
}

std::string spoken_question(render::Language lang) {
  return std::string(texts(lang).spoken_question);
}

std::string spoken_prefix(render::Language lang) { return std::string(texts(lang).spoken_prefix); }

std::string spoken_answer(std::string_view submitted, render::Language lang) {
  const std::string name = spoken_name(submitted, lang);
  std::string line(texts(lang).spoken_prefix);
  // When no speakable name is left, the answer is just the prefix and "!", with no trailing space.
  if (!name.empty()) line += " " + name;
  return line + "!";
}

std::string_view voice_name(render::Language lang) { return texts(lang).voice; }

}  // namespace morlix::reveal
