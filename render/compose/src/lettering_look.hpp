#pragma once
// How each theme paints its lettering and how big each lettering style stands,
// taken from the studio's preview stage and grown to 1080p. The looks come from
// data/theme_looks.json, which the preview imports too.
#include <cstdint>

#include "morlix/render/scene.hpp"

namespace morlix::reveal {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
};

struct LetteringLook {
  Rgb fill;
  Rgb stroke;
  Rgb shadow;
  // In units of the preview's CSS pixels; scaled by font size / preview font size.
  double stroke_css = 0;     // centred on the glyph edge
  double shadow_dy_css = 0;  // hard shadow straight down
  double glow_blur_css = 0;  // soft glow (blur radius), 0 for none
  Rgb glow;
  double glow_alpha = 0;
  // The preview's stage, carried behind each line as a plate so it reads on any photo.
  Rgb stage;
  Rgb stage_border;
  double stage_border_alpha = 0;
};

struct LetteringMetrics {
  double preview_px = 20;    // the preview's font size for this style
  double spacing_em = 0.05;  // letter spacing
};

LetteringLook lettering_look(render::Theme theme);
LetteringMetrics lettering_metrics(render::FontStyle style);

}  // namespace morlix::reveal
