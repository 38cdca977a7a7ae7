#pragma once
// One clock for the reveal video: the picture and the sound both read these
// moments, so the announcer's "It's ..." lands on the flash.
#include "morlix/render/scene.hpp"

namespace morlix::reveal {

inline constexpr double kDuration = 7.0;  // seconds
inline constexpr int kFrameCount = static_cast<int>(kDuration * render::kVideoFps);

inline constexpr double kBackdropInEnd = 0.4;   // the backdrop irises open from black
inline constexpr double kSilhouetteIn = 0.4;    // the silhouette pops in
inline constexpr double kSilhouettePop = 0.35;  // length of its overshoot pop
inline constexpr double kQuestionIn = 0.7;      // the question line drops in
inline constexpr double kQuestionVoice = 0.85;  // the announcer asks the question
inline constexpr double kFlashStart = 3.55;     // white flash rises ...
inline constexpr double kReveal = 3.7;          // ... peaks here: colour subject and voice onset
inline constexpr double kFlashEnd = 4.05;       // ... and is gone
inline constexpr double kAnswerSlam = 0.28;     // the answer line's slam-in length
inline constexpr double kFadeOutStart = 6.7;    // the music tails off to the end

inline constexpr double frame_time(int frame) {
  return static_cast<double>(frame) / render::kVideoFps;
}

}  // namespace morlix::reveal
