#include "lettering_look.hpp"

namespace morlix::reveal {

LetteringLook lettering_look(render::Theme theme) {
  switch (theme) {
    case render::Theme::gold:
      // yellow-400 fill, crimson stroke, dark red drop.
      return {{0xfd, 0xc7, 0x00}, {0x9b, 0x1c, 0x1c}, {0x45, 0x0a, 0x0a}, 2, 2, 0, {}, 0,
              {0x2a, 0x18, 0x05}, {0xe1, 0x71, 0x00}};
    case render::Theme::neon:
      // cyan-300 fill, hot pink stroke, cyan glow at half strength.
      return {{0x53, 0xea, 0xfd}, {0xff, 0x00, 0x7f}, {}, 2, 0, 10, {0x00, 0xff, 0xff}, 0.5,
              {0x18, 0x0a, 0x26}, {0xc8, 0x00, 0xde}};
    case render::Theme::classic:
    default:
      return {{0xff, 0xcb, 0x05}, {0x2a, 0x75, 0xbb}, {0x1d, 0x2c, 0x5e}, 3, 3, 0, {}, 0,
              {0x0e, 0x20, 0x42}, {0x15, 0x5d, 0xfc}};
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
