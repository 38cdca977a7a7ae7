#include "lettering_look.hpp"

#include "theme_looks_data.hpp"

namespace morlix::reveal {

LetteringLook lettering_look(render::Theme theme) {
  switch (theme) {
    case render::Theme::gold:
      return generated::kGold;
    case render::Theme::neon:
      return generated::kNeon;
    case render::Theme::classic:
    default:
      return generated::kClassic;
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
