#pragma once
// The music bed and effects of the reveal, as interleaved stereo at 48 kHz.
#include <vector>

namespace morlix::reveal::audio {

// The notes of the studio's own fanfare: C5 E5 G5 C6.
inline constexpr double kFanfare[4] = {523.25, 659.25, 783.99, 1046.5};

struct MusicStems {
  std::vector<float> bed;      // pulse, pads, the fanfare
  std::vector<float> effects;  // roll, riser, hit, whooshes
};

MusicStems render_music(double duration_seconds);

}  // namespace morlix::reveal::audio
