#include "plate.hpp"

#include <algorithm>
#include <cmath>

namespace morlix::reveal {

namespace {
constexpr double kPlateAlpha = 0.78;  // the stage colour, letting the picture glow through
}  // namespace

PlateSize plate_size(int ink_height) {
  return {static_cast<int>(std::lround(ink_height * 0.3)),
          static_cast<int>(std::lround(ink_height * 0.12))};
}

namespace {

Sprite plate_sprite(int width, int height, const LetteringLook& look) {
  Sprite plate;
  plate.width = width;
  plate.height = height;
  plate.px.assign(
      static_cast<std::size_t>(plate.width) * static_cast<std::size_t>(plate.height) * 4, 0);
  const double radius = std::min(plate.height * 0.3, plate.width / 2.0);
  const double border = std::max(3.0, plate.height * 0.025);
  const double hw = plate.width / 2.0 - 1, hh = plate.height / 2.0 - 1;
  for (int y = 0; y < plate.height; ++y) {
    for (int x = 0; x < plate.width; ++x) {
      // Signed distance to the rounded rectangle's edge: negative inside.
      const double qx = std::abs(x + 0.5 - plate.width / 2.0) - (hw - radius);
      const double qy = std::abs(y + 0.5 - plate.height / 2.0) - (hh - radius);
      const double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
      const double d = outside + std::min(std::max(qx, qy), 0.0) - radius;
      const double cover = std::clamp(0.5 - d, 0.0, 1.0);
      if (cover <= 0) continue;
      const double in_border = std::clamp(d + border + 0.5, 0.0, 1.0);
      const double a_fill = kPlateAlpha * (1 - in_border);
      const double a_border = look.stage_border_alpha * in_border;
      // Border over fill, premultiplied.
      const double a = (a_border + a_fill * (1 - a_border)) * cover;
      auto channel = [&](std::uint8_t f, std::uint8_t b) {
        return (b * a_border + f * a_fill * (1 - a_border)) * cover;
      };
      std::uint8_t* p =
          &plate.px[(static_cast<std::size_t>(y) * static_cast<std::size_t>(plate.width) +
                     static_cast<std::size_t>(x)) *
                    4];
      p[0] = static_cast<std::uint8_t>(std::lround(channel(look.stage.r, look.stage_border.r)));
      p[1] = static_cast<std::uint8_t>(std::lround(channel(look.stage.g, look.stage_border.g)));
      p[2] = static_cast<std::uint8_t>(std::lround(channel(look.stage.b, look.stage_border.b)));
      p[3] = static_cast<std::uint8_t>(std::lround(a * 255));
    }
  }
  return plate;
}

}  // namespace

Sprite on_plate(const LetteringSprite& line, const LetteringLook& look, PlateSize size) {
  const Sprite& text = line.sprite;
  // Plate rectangle in the text sprite's coordinates.
  const int px0 = line.ink_x - size.pad_x, py0 = line.ink_y - size.pad_y;
  const int pw = line.ink_width + 2 * size.pad_x, ph = line.ink_height + 2 * size.pad_y;
  const int x0 = std::min(0, px0), y0 = std::min(0, py0);
  const int x1 = std::max(text.width, px0 + pw), y1 = std::max(text.height, py0 + ph);
  Sprite out;
  out.width = x1 - x0;
  out.height = y1 - y0;
  out.px.assign(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height) * 4, 0);
  const FrameView view{out.px, out.width, out.height};
  blend_over(view, plate_sprite(pw, ph, look), px0 - x0, py0 - y0);
  blend_over(view, text, -x0, -y0);
  find_spans(out);
  return out;
}

}  // namespace morlix::reveal

namespace morlix::reveal {

namespace {

LetteringSprite plated_to_width(LetteringFaces& faces, std::u32string_view text, double pixel_size,
                                int max_width, const LetteringLook& look,
                                const LetteringMetrics& metrics) {
  LetteringSprite line = render_lettering(faces, text, pixel_size, max_width, look, metrics);
  PlateSize pad = plate_size(line.ink_height);
  if (line.ink_width + 2 * pad.pad_x > max_width) {
    // Make room for the plate; a smaller line only needs a smaller plate.
    const int room = max_width - 2 * pad.pad_x - (line.sprite.width - line.ink_width);
    line = render_lettering(faces, text, line.pixel_size, room, look, metrics);
    pad = plate_size(line.ink_height);
  }
  if (!line.sprite.empty()) line.sprite = on_plate(line, look, pad);
  return line;
}

}  // namespace

LetteringSprite plated_line(LetteringFaces& faces, std::u32string_view text, double pixel_size,
                            int max_width, int max_height, const LetteringLook& look,
                            const LetteringMetrics& metrics) {
  LetteringSprite line = plated_to_width(faces, text, pixel_size, max_width, look, metrics);
  // Everything grows with the size, so one proportional step lands close; a few more
  // absorb rounding.
  for (int attempt = 0; attempt < 4 && line.sprite.height > max_height; ++attempt) {
    const double size =
        line.pixel_size * (max_height / static_cast<double>(line.sprite.height)) * 0.99;
    line = plated_to_width(faces, text, size, max_width, look, metrics);
  }
  return line;
}

}  // namespace morlix::reveal
