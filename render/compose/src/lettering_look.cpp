/*
 * Picks each theme's stored look and each font style's preview size, spacing and hollowness, then
 * nudges a look's colours until they meet a contrast floor. contrast is the WCAG ratio of
 * sRGB-linearised relative luminances. standing_out steps a colour towards white or black until
 * its worst contrast against every given background reaches the ratio. legible_look settles the
 * fill first, then the outline against that fill.
 */
#include "lettering_look.hpp"

#include <algorithm>
#include <cmath>

#include "theme_looks_data.hpp"

namespace morlix::reveal {

// Any theme not listed falls through to the classic look.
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
    case render::FontStyle::hollow:
      return {20, 0.05, true};
    case render::FontStyle::solid:
    default:
      return {20, 0.05};
  }
}

namespace {

double linear(std::uint8_t c) {
  const double v = c / 255.0;
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double luminance(Rgb c) {
  return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

// t is the share of b; at t = 0.5, channels 0 and 255 give lround(127.5) = 128.
Rgb mix(Rgb a, Rgb b, double t) {
  auto ch = [t](std::uint8_t x, std::uint8_t y) {
    return static_cast<std::uint8_t>(std::lround(x * (1 - t) + y * t));
  };
  return {ch(a.r, b.r), ch(a.g, b.g), ch(a.b, b.b)};
}

// `colour` moved towards white or black, whichever reaches `ratio` against every one of
// `behind` first, by as little as does it; the pole itself when neither does.
template <std::size_t N>
Rgb standing_out(Rgb colour, const Rgb (&behind)[N], double ratio) {
  auto worst = [&](Rgb c) {
    // Starts at 21, the highest possible ratio, so each background can only lower it.
    double w = 21;
    for (const Rgb& b : behind) w = std::min(w, contrast(c, b));
    return w;
  };
  if (worst(colour) >= ratio) return colour;
  // Twentieths of the way to each pole; step 20 is the pole itself. On a tie the lighter colour
  // wins.
  for (int step = 1; step <= 20; ++step) {
    const double t = step / 20.0;
    const Rgb lighter = mix(colour, Rgb{255, 255, 255}, t);
    const Rgb darker = mix(colour, Rgb{0, 0, 0}, t);
    const double wl = worst(lighter), wd = worst(darker);
    if (std::max(wl, wd) >= ratio) return wl >= wd ? lighter : darker;
  }
  return worst(Rgb{255, 255, 255}) >= worst(Rgb{0, 0, 0}) ? Rgb{255, 255, 255} : Rgb{0, 0, 0};
}

}  // namespace

// White against black gives (1 + 0.05) / (0 + 0.05) = 21.
double contrast(Rgb a, Rgb b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Rgb plate_over(const LetteringLook& look, Rgb picture) {
  return mix(picture, look.stage, kPlateAlpha);
}

LetteringLook legible_look(LetteringLook look, bool hollow) {
  // The plate is darkest over black and lightest over white: what lies between reads too.
  const Rgb plates[] = {plate_over(look, Rgb{0, 0, 0}), plate_over(look, Rgb{255, 255, 255})};
  look.fill = standing_out(look.fill, plates, kMinContrast);
  if (hollow) look.stroke = look.stage;
  const Rgb fill[] = {look.fill};
  // The outline is tested against the fill already adjusted above, so this must come after it.
  look.stroke = standing_out(look.stroke, fill, kMinContrast);
  return look;
}

}  // namespace morlix::reveal
