#include "morlix/render/core/job_request.hpp"

#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <array>
#include <climits>
#include <cstdint>
#include <vector>

namespace morlix::render::core {
namespace {

// The text's code points, or one U_SENTINEL when ICU finds the bytes ill-formed (overlong
// forms, surrogates, past U+10FFFF); a text too long for ICU's offsets is no name either.
std::vector<UChar32> code_points(std::string_view text) {
  if (text.size() > static_cast<std::size_t>(INT32_MAX)) return {U_SENTINEL};
  const auto length = static_cast<int32_t>(text.size());
  UErrorCode status = U_ZERO_ERROR;
  int32_t units = 0;
  u_strFromUTF8(nullptr, 0, &units, text.data(), length, &status);  // checks, writes nothing
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return {U_SENTINEL};
  const icu::UnicodeString letters =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), length));
  std::vector<UChar32> out;
  for (int32_t i = 0; i < letters.length(); i = letters.moveIndex32(i, 1))
    out.push_back(letters.char32At(i));
  return out;
}

bool is_control(UChar32 cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

}  // namespace

Result<Theme> parse_theme(std::string_view id) {
  if (id == "classic") return Theme::classic;
  if (id == "gold") return Theme::gold;
  if (id == "neon") return Theme::neon;
  return fail(400, error_code::choice_invalid, "Unknown theme. Choose classic, gold or neon.");
}

Result<FontStyle> parse_font_style(std::string_view id) {
  if (id == "solid") return FontStyle::solid;
  if (id == "hollow") return FontStyle::hollow;
  if (id == "arcade") return FontStyle::arcade;
  if (id == "sans") return FontStyle::sans;
  return fail(400, error_code::choice_invalid,
              "Unknown font style. Choose solid, hollow, arcade or sans.");
}

Result<Language> parse_language(std::string_view id) {
  if (id == "en") return Language::en;
  if (id == "tr") return Language::tr;
  if (id == "fr") return Language::fr;
  return fail(400, error_code::choice_invalid, "Unknown language. Choose tr, en or fr.");
}

Result<VideoFormat> parse_format(std::string_view id) {
  if (id == "landscape") return VideoFormat::landscape;
  if (id == "portrait") return VideoFormat::portrait;
  if (id == "square") return VideoFormat::square;
  return fail(400, error_code::choice_invalid,
              "Unknown video format. Choose landscape, portrait or square.");
}

Status check_name(std::string_view name) {
  std::size_t count = 0;
  for (const UChar32 cp : code_points(name)) {
    if (cp < 0) return fail(400, error_code::name_invalid, "The name is not valid UTF-8 text.");
    if (is_control(cp))
      return fail(400, error_code::name_invalid, "The name must not contain control characters.");
    ++count;
  }
  if (count > kMaxNameCodePoints)
    return fail(400, error_code::name_invalid, "The name is too long: at most 60 characters.");
  return {};
}

Result<JobChoices> check_choices(const ChoiceFields& fields) {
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
