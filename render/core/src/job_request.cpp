#include "morlix/render/core/job_request.hpp"

#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <climits>
#include <cstdint>
#include <string>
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

template <class E>
Result<E> parse_choice(std::string_view id, std::string_view what) {
  if (const auto value = from_id<E>(id)) return *value;
  return fail(ErrorCode::choice_invalid,
              "Unknown " + std::string(what) + ". " + choose_one_of(ContractIds<E>::ids));
}

}  // namespace

std::string choose_one_of(std::span<const std::string_view> ids) {
  std::string text = "Choose ";
  for (std::size_t i = 0; i < ids.size(); ++i) {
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
  for (const UChar32 cp : code_points(name)) {
    if (cp < 0) return fail(ErrorCode::name_invalid, "The name is not valid UTF-8 text.");
    if (is_control(cp))
      return fail(ErrorCode::name_invalid, "The name must not contain control characters.");
    ++count;
  }
  if (count > kMaxNameCodePoints)
    return fail(ErrorCode::name_invalid, "The name is too long: at most " +
                                             std::to_string(kMaxNameCodePoints) + " characters.");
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
