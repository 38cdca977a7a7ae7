#pragma once
// The reveal's soundtrack, with its parts kept apart for checking.
#include <string>
#include <vector>

#include "morlix/render/result.hpp"
#include "morlix/render/scene.hpp"

namespace morlix::reveal::audio {

inline constexpr double kTargetLufs = -16.0;
// Headroom under -1 dBTP for what the AAC codec adds (measured up to 0.6 dB on the MP4).
inline constexpr double kCeilingDbtp = -2.0;

struct RevealMix {
  std::vector<float> mix;     // normalised, interleaved stereo at 48 kHz
  std::vector<float> voice;   // the announcer alone, at the gain it has in `mix`
  double question_onset = 0;  // seconds, where each line's voice begins
  double answer_onset = 0;
  double loudness = 0;  // LUFS of `mix` as measured here
};

render::Result<RevealMix> mix_reveal(const render::Scene& scene, double duration_seconds,
                                     const std::string& espeak_data);

}  // namespace morlix::reveal::audio
