#include "lettering_look.hpp"

namespace morlix::reveal {

LetteringLook lettering_look(render::Theme theme) {
  switch (theme) {
    case render::Theme::gold:
      // yellow-400 fill, crimson stroke, dark red drop.
      return {{0xfd, 0xc7, 0x00}, {0x9b, 0x1c, 0x1c}, {0x45, 0x0a, 0x0a}, 2, 2, 0, {}, 0};
    case render::Theme::neon:
      // cyan-300 fill, hot pink stroke, cyan glow at half strength.
      return {{0x53, 0xea, 0xfd}, {0xff, 0x00, 0x7f}, {}, 2, 0, 10, {0x00, 0xff, 0xff}, 0.5};
    case render::Theme::classic:
    default:
      return {{0xff, 0xcb, 0x05}, {0x2a, 0x75, 0xbb}, {0x1d, 0x2c, 0x5e}, 3, 3, 0, {}, 0};
  }
}

LetteringMetrics lettering_metrics(render::FontStyle style) {
  switch (style) {
    case render::FontStyle::arcade:
      return {14, -0.025};
    case render::FontStyle::sans:
      return {20, 0.025};
    case render::FontStyle::solid:
    case render::FontStyle::hollow:
    default:
      return {20, 0.05};
  }
}

}  // namespace morlix::reveal
