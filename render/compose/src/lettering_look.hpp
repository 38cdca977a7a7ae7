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
  bool hollow = false;       // letters drawn as outlines, their insides open
};

LetteringLook lettering_look(render::Theme theme);
LetteringMetrics lettering_metrics(render::FontStyle style);

// How much of the stage colour the plate behind each line lays over the picture.
inline constexpr double kPlateAlpha = 0.78;
// The least contrast (WCAG ratio) between letters and what is right behind them.
inline constexpr double kMinContrast = 3.0;

// WCAG contrast ratio of two colours, 1 to 21.
double contrast(Rgb a, Rgb b);
// The plate's colour where it lies over `picture`.
Rgb plate_over(const LetteringLook& look, Rgb picture);

// The look as a line is drawn: its fill reads at kMinContrast against the plate over any
// picture, and the outline right behind the fill at kMinContrast against it. In hollow
// lettering the fill is a thin line the outline would swamp, so the outline takes the
// plate's own colour and the fill line stands on it alone.
LetteringLook legible_look(LetteringLook look, bool hollow);

}  // namespace morlix::reveal
