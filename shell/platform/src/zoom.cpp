#include "morlix/platform/zoom.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace morlix::platform {
namespace {

// Levels this close count as the same step (a stored 1.1 may read back as 1.0999999).
constexpr double kSameStep = 0.005;

}  // namespace

double clamp_zoom(double level) {
  if (!std::isfinite(level)) return kActualSize;
  return std::clamp(level, kZoomSteps[0], kZoomSteps[std::size(kZoomSteps) - 1]);
}

double zoom_step(double level, int direction) {
  level = clamp_zoom(level);
  if (direction > 0) {
    for (const double step : kZoomSteps) {
      if (step > level + kSameStep) return step;
    }
    return kZoomSteps[std::size(kZoomSteps) - 1];
  }
  for (auto it = std::rbegin(kZoomSteps); it != std::rend(kZoomSteps); ++it) {
    if (*it < level - kSameStep) return *it;
  }
  return kZoomSteps[0];
}

}  // namespace morlix::platform
