#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "morlix/render/image.hpp"
#include "morlix/render/job_contract.hpp"

namespace morlix::render {

// Theme, FontStyle, Language (of the question line, the answer line and the voice) and
// VideoFormat come from the job contract.

struct FrameSize {
  int width = 0;
  int height = 0;
};

constexpr FrameSize frame_size(VideoFormat format) {
  switch (format) {
    case VideoFormat::portrait:
      return {1080, 1920};
    case VideoFormat::square:
      return {1080, 1080};
    case VideoFormat::landscape:
      break;
  }
  return {1920, 1080};
}

inline constexpr int kVideoWidth = 1920;
inline constexpr int kVideoHeight = 1080;
inline constexpr int kVideoFps = 30;
inline constexpr int kAudioSampleRate = 48000;
inline constexpr int kAudioChannels = 2;

// Everything the compose and audio stages need to know about one job.
struct Scene {
  const RgbaImage* photo = nullptr;       // decoded, upright photo
  const Mask* mask = nullptr;             // same size as photo
  const RgbaImage* silhouette = nullptr;  // same size as photo: black where the subject is
  std::string name;                       // announced name as submitted (UTF-8), may be blank
  Theme theme = Theme::classic;
  FontStyle font_style = FontStyle::solid;
  Language lang = Language::en;
  VideoFormat format = VideoFormat::landscape;
};

// Interleaved float samples in [-1, 1].
struct AudioTrack {
  int sample_rate = kAudioSampleRate;
  int channels = kAudioChannels;
  std::vector<float> samples;
};

// Files the compose and audio stages read; resolved once at start-up.
struct AssetPaths {
  std::string solid_font;   // pokemon_solid.ttf
  std::string hollow_font;  // pokemon_hollow.ttf
  std::string arcade_font;  // morlix_arcade.ttf (Press Start 2P with full-height accented capitals)
  std::string sans_font;    // Outfit, black weight
  std::string fallback_font;  // covers the letters of other scripts the lettering faces lack
  std::vector<std::string> script_fonts;  // ... and of scripts it lacks (Devanagari, Thai, ...)
  std::string cjk_fallback_font;  // ... and Chinese, Japanese and Korean, for lines that need them
  std::string emoji_font;         // colour emoji (CBDT bitmaps); empty draws emoji with the others
  std::string espeak_data;        // espeak-ng data folder; empty for the library's default
};

}  // namespace morlix::render
