#pragma once

namespace morlix::platform {

// The page zoom's steps, as browsers take them: in and out walk the steps, from any level.
inline constexpr double kZoomSteps[] = {0.5,  0.67, 0.75, 0.8, 0.9, 1.0, 1.1,
                                        1.25, 1.5,  1.75, 2.0, 2.5, 3.0};
inline constexpr double kActualSize = 1.0;

// The next step above (`direction` > 0) or below `level`; the end step when there is none.
double zoom_step(double level, int direction);

// `level` within the steps' range; anything that is not a finite number is the actual size.
double clamp_zoom(double level);

}  // namespace morlix::platform
