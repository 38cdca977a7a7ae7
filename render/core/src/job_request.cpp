/*
 * Validates a job's choices. The name must be well-formed UTF-8 with no control characters and
 * must stay within a code-point limit. Theme, font style, language and video format must each
 * match a known id. check_choices runs these checks in order and returns either the first refusal
 * or a JobChoices built from the fields. A refusal for an unknown choice lists every accepted id.
 */
#include "morlix/render/core/job_request.hpp"

#include <cstdint>
#include <string>

namespace morlix::render::core {
namespace {

// Decodes one UTF-8 sequence at `i`; returns the code point or -1 when malformed.
long next_code_point(std::string_view text, std::size_t& i) {
  const auto lead = static_cast<std::uint8_t>(text[i]);
  int extra = 0;
  long cp = 0;
  long min = 0;
  if (lead < 0x80) {
    ++i;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    extra = 1, cp = lead & 0x1F, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, cp = lead & 0x0F, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, cp = lead & 0x07, min = 0x10000;
  } else {
    return -1;
  }
  // The whole sequence must fit in the text. With extra = 2 at i = 5, bytes 6 and 7 must exist, so
  // the size must be at least 8. A truncated tail counts as malformed.
  if (i + static_cast<std::size_t>(extra) >= text.size()) return -1;
  for (int k = 1; k <= extra; ++k) {
    const auto byte = static_cast<std::uint8_t>(text[i + static_cast<std::size_t>(k)]);
    if ((byte & 0xC0) != 0x80) return -1;
    cp = (cp << 6) | (byte & 0x3F);
  }
  // Rejects overlong encodings that fall below the minimum for their length, such as C0 80 for
  // NUL. Also rejects values past U+10FFFF and UTF-16 surrogates.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
  // i moves only on success, past the lead byte and its continuation bytes; on any -1 it is left
  // where it was.
  i += static_cast<std::size_t>(extra) + 1;
  return cp;
}

// Covers C0 controls, DEL and C1 controls, so tab and newline are refused too.
bool is_control(long cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

template <class E>
Result<E> parse_choice(std::string_view id, std::string_view what) {
  // An unknown id leaves from_id empty and falls through to a refusal that names every id of E.
  if (const auto value = from_id<E>(id)) return *value;
  return fail(ErrorCode::choice_invalid,
              "Unknown " + std::string(what) + ". " + choose_one_of(ContractIds<E>::ids));
}

}  // namespace

std::string choose_one_of(std::span<const std::string_view> ids) {
  std::string text = "Choose ";
  for (std::size_t i = 0; i < ids.size(); ++i) {
    // A comma goes between items and "or" before the last. For example {a, b, c} gives "Choose a,
    // b or c.", and a single id gives "Choose a.".
    if (i > 0) text += i + 1 == ids.size() ? " or " : ", ";
    text += ids[i];
  }
  return text + ".";
}

std::unexpected<Error> photo_too_large() {
  return fail(
      ErrorCode::photo_too_large,
      "The photo is too large: at most " + std::to_string(contract::kMaxPhotoMegabytes) + " MB.");
}

Result<Theme> parse_theme(std::string_view id) { return parse_choice<Theme>(id, "theme"); }
Result<FontStyle> parse_font_style(std::string_view id) {
  return parse_choice<FontStyle>(id, "font style");
}
Result<Language> parse_language(std::string_view id) {
  return parse_choice<Language>(id, "language");
}
Result<VideoFormat> parse_format(std::string_view id) {
  return parse_choice<VideoFormat>(id, "video format");
}

Status check_name(std::string_view name) {
  std::size_t count = 0;
  // next_code_point advances i itself, so the loop steps by whole characters and stops at the
  // first bad one.
  for (std::size_t i = 0; i < name.size();) {
    const long cp = next_code_point(name, i);
    if (cp < 0) return fail(ErrorCode::name_invalid, "The name is not valid UTF-8 text.");
    if (is_control(cp))
      return fail(ErrorCode::name_invalid, "The name must not contain control characters.");
    ++count;
  }
  // The limit counts code points, not bytes: a name of 40 two-byte characters counts as 40.
  if (count > kMaxNameCodePoints)
    return fail(ErrorCode::name_invalid, "The name is too long: at most " +
                                             std::to_string(kMaxNameCodePoints) + " characters.");
  return {};
}

Result<JobChoices> check_choices(const ChoiceFields& fields) {
  // The name is checked first, then each choice in field order. The first failure is returned and
  // the fields after it are not examined.
  if (auto ok = check_name(fields.name); !ok) return std::unexpected(ok.error());
  auto theme = parse_theme(fields.theme);
  if (!theme) return std::unexpected(theme.error());
  auto font = parse_font_style(fields.font_style);
  if (!font) return std::unexpected(font.error());
  auto lang = parse_language(fields.lang);
  if (!lang) return std::unexpected(lang.error());
  auto format = parse_format(fields.format);
  if (!format) return std::unexpected(format.error());
  return JobChoices{std::string(fields.name), *theme, *font, *lang, *format};
}

}  // namespace morlix::render::core
