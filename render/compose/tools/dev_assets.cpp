/*
 * Supplies development tools with asset paths and a generated test subject. source_tree_assets
 * looks up each lettering face in the build's data folder, puts the fallback font in place of any
 * face that is absent, and counts the replacements. synthetic_subject paints a head disc and a
 * widening body on a grey ground, fills a mask that matches the painted shape exactly, and builds
 * the silhouette from that mask through silhouette_of.
 */
#include "dev_assets.hpp"

#include <cmath>
#include <filesystem>

#include "morlix/render/core/engine_data_files.hpp"

namespace morlix::reveal::dev {

render::AssetPaths source_tree_assets(int* stand_ins) {
  namespace files = render::core::engine_data;
  const std::filesystem::path data = MORLIX_BUILD_DATA_DIR;
  const std::string fallback = MORLIX_FALLBACK_FONT;
  int missing = 0;
  // Returns the path when the file exists; otherwise it increments missing and returns the
  // fallback, so the four faces give a count from 0 to 4.
  auto pick = [&](std::string_view name) {
    const std::filesystem::path path = data / name;
    if (std::filesystem::exists(path)) return path.string();
    ++missing;
    return fallback;
  };
  render::AssetPaths a;
  a.solid_font = pick(files::solid_font);
  a.hollow_font = pick(files::hollow_font);
  a.arcade_font = pick(files::arcade_font);
  a.sans_font = pick(files::sans_font);
  a.fallback_font = fallback;
  a.script_fonts = {MORLIX_SCRIPT_FONTS};
  a.cjk_fallback_font = MORLIX_CJK_FALLBACK_FONT;
  a.emoji_font = MORLIX_EMOJI_FONT;
  // The count is optional: a null pointer skips the write.
  if (stand_ins != nullptr) *stand_ins = missing;
  return a;
}

render::RgbaImage silhouette_of(const render::Mask& mask) {
  render::RgbaImage s;
  s.width = mask.width;
  s.height = mask.height;
  s.pixels.assign(mask.alpha.size() * 4, 0);
  // RGB stays zero and the mask's alpha goes into channel 3, so subject pixels come out black and
  // all other pixels transparent.
  for (std::size_t i = 0; i < mask.alpha.size(); ++i) s.pixels[i * 4 + 3] = mask.alpha[i];
  return s;
}

SyntheticSubject synthetic_subject(int width, int height, bool cut_at_bottom) {
  SyntheticSubject s;
  s.photo.width = s.mask.width = width;
  s.photo.height = s.mask.height = height;
  const auto n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  s.photo.pixels.assign(n * 4, 0);
  s.mask.alpha.assign(n, 0);
  const double w = width, h = height;
  const double head_x = w * 0.5, head_y = h * 0.3, head_r = h * 0.16;
  // With cut_at_bottom, the body ends below the last row, so it runs off the frame's bottom edge.
  const double body_top = h * 0.48, body_bottom = cut_at_bottom ? h + 10 : h * 0.9;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                            static_cast<std::size_t>(x);
      const double dx = x + 0.5 - head_x, dy = y + 0.5 - head_y;
      const bool head = dx * dx + dy * dy < head_r * head_r;
      // The half-width widens over 0.2·h rows and is then capped. For 600×800 it is 72 at row 384
      // and reaches 192 from row 544 on. Rows above body_top give a smaller value, but the body
      // test excludes them.
      const double half = w * (0.12 + 0.2 * std::min(1.0, (y - body_top) / (h * 0.2)));
      const bool body = y >= body_top && y < body_bottom && std::abs(x + 0.5 - head_x) < half;
      std::uint8_t* p = &s.photo.pixels[i * 4];
      if (head) {
        p[0] = 235, p[1] = 180, p[2] = 140;  // skin
      } else if (body) {
        p[0] = 200, p[1] = 30, p[2] = 60;   // red shirt
        // Bands 24 rows tall alternate the blue channel.
        if ((y / 24) % 2 == 0) p[2] = 200;  // stripes
      } else {
        p[0] = p[1] = p[2] = 128;  // grey ground
      }
      p[3] = 255;
      s.mask.alpha[i] = (head || body) ? 255 : 0;
    }
  }
  s.silhouette = silhouette_of(s.mask);
  return s;
}

}  // namespace morlix::reveal::dev
