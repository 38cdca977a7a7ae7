#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "morlix/render/result.hpp"
#include "morlix/render/scene.hpp"

namespace morlix::render::core {

// Upload limits from the job contract; the HTTP edge and the in-process callers share them.
inline constexpr std::size_t kMaxPhotoBytes = contract::kMaxPhotoBytes;
inline constexpr std::size_t kMaxNameCodePoints = contract::kMaxNameCodePoints;

// The refusal of a photo over kMaxPhotoBytes, worded once for every road.
std::unexpected<Error> photo_too_large();

// A submit as the caller hands it over, before any checks.
struct SubmitRequest {
  std::vector<std::uint8_t> photo;
  std::string photo_id;    // instead of `photo`: one sent ahead with its own request
  std::string file_name;   // informational only: the type is judged by content
  std::string media_type;  // informational only
  std::string name;        // UTF-8, may be empty or blank
  std::string theme{to_string(ContractIds<Theme>::fallback)};
  std::string font_style{to_string(ContractIds<FontStyle>::fallback)};
  std::string lang{to_string(ContractIds<Language>::fallback)};
  std::string format{to_string(ContractIds<VideoFormat>::fallback)};
};

// The checked choices a job renders with.
struct JobChoices {
  std::string name;
  Theme theme = ContractIds<Theme>::fallback;
  FontStyle font_style = ContractIds<FontStyle>::fallback;
  Language lang = ContractIds<Language>::fallback;
  VideoFormat format = ContractIds<VideoFormat>::fallback;
};

// The choice fields as submitted, before checking; absent fields keep these defaults.
struct ChoiceFields {
  std::string_view name;
  std::string_view theme = to_string(ContractIds<Theme>::fallback);
  std::string_view font_style = to_string(ContractIds<FontStyle>::fallback);
  std::string_view lang = to_string(ContractIds<Language>::fallback);
  std::string_view format = to_string(ContractIds<VideoFormat>::fallback);
};

Result<Theme> parse_theme(std::string_view id);
Result<FontStyle> parse_font_style(std::string_view id);
Result<Language> parse_language(std::string_view id);
Result<VideoFormat> parse_format(std::string_view id);
// "Choose classic, gold or neon.": a refusal's list of the contract's ids.
std::string choose_one_of(std::span<const std::string_view> ids);
// Valid UTF-8, no control characters, at most kMaxNameCodePoints code points.
Status check_name(std::string_view name);
Result<JobChoices> check_choices(const ChoiceFields& fields);

}  // namespace morlix::render::core
