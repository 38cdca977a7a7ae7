#include "announced_line.hpp"

#include <locale.h>

#include <clocale>
#include <cwctype>

namespace morlix::reveal {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Case mapping from the locale-independent Unicode tables of C.UTF-8, never the
// process locale, so a Turkish host does not turn "i" into "İ".
locale_t unicode_locale() {
  static const locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return loc;
}

char32_t to_upper(char32_t c) {
  const locale_t loc = unicode_locale();
  if (loc == static_cast<locale_t>(nullptr)) {
    return (c >= U'a' && c <= U'z') ? c - 32 : c;
  }
  return static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), loc));
}

char32_t to_lower(char32_t c) {
  const locale_t loc = unicode_locale();
  if (loc == static_cast<locale_t>(nullptr)) {
    return (c >= U'A' && c <= U'Z') ? c + 32 : c;
  }
  return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), loc));
}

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

}  // namespace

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
    if (j <= static_cast<std::size_t>(extra)) {
      // Truncated sequence: replace what was read, resume at the offending byte.
      out.push_back(kReplacement);
      i += j;
      continue;
    }
    const bool bad = cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF);
    out.push_back(bad ? kReplacement : cp);
    i += j;
  }
  return out;
}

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

std::u32string announced_name(std::string_view submitted) {
  std::u32string name = tidy(submitted);
  if (name.empty()) return std::u32string(kDefaultName);
  for (char32_t& c : name) c = to_upper(c);
  return name;
}

std::u32string answer_line(std::string_view submitted) {
  return U"IT'S " + announced_name(submitted) + U"!";
}

std::u32string question_line() { return U"WHO'S THAT " + std::u32string(kDefaultName) + U"?"; }

std::string spoken_name(std::string_view submitted) {
  std::u32string name = announced_name(submitted);
  bool word_start = true;
  for (char32_t& c : name) {
    const bool letter = !is_space(c) && c != U'-' && c != U'\'';
    c = word_start ? to_upper(c) : to_lower(c);
    word_start = !letter;
  }
  return encode_utf8(name);
}

}  // namespace morlix::reveal
