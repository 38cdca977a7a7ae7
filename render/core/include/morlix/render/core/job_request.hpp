#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "morlix/render/result.hpp"
#include "morlix/render/scene.hpp"

namespace morlix::render::core {

// Upload limits; the HTTP edge and the in-process callers share them.
inline constexpr std::size_t kMaxPhotoBytes = 15u * 1024u * 1024u;
inline constexpr std::size_t kMaxNameCodePoints = 60;

// A submit as the caller hands it over, before any checks.
struct SubmitRequest {
  std::vector<std::uint8_t> photo;
  std::string photo_id;    // instead of `photo`: one sent ahead with its own request
  std::string file_name;   // informational only: the type is judged by content
  std::string media_type;  // informational only
  std::string name;        // UTF-8, may be empty or blank
  std::string theme = "classic";
  std::string font_style = "solid";
  std::string lang = "en";
  std::string format = "landscape";
};

// The checked choices a job renders with.
struct JobChoices {
  std::string name;
  Theme theme = Theme::classic;
  FontStyle font_style = FontStyle::solid;
  Language lang = Language::en;
  VideoFormat format = VideoFormat::landscape;
};

// The choice fields as submitted, before checking; absent fields keep these defaults.
struct ChoiceFields {
  std::string_view name;
  std::string_view theme = "classic";
  std::string_view font_style = "solid";
  std::string_view lang = "en";
  std::string_view format = "landscape";
};

Result<Theme> parse_theme(std::string_view id);
Result<FontStyle> parse_font_style(std::string_view id);
Result<Language> parse_language(std::string_view id);
Result<VideoFormat> parse_format(std::string_view id);
// Valid UTF-8, no control characters, at most kMaxNameCodePoints code points.
Status check_name(std::string_view name);
Result<JobChoices> check_choices(const ChoiceFields& fields);

}  // namespace morlix::render::core
