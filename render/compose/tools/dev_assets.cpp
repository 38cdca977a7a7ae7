#include "dev_assets.hpp"

#include <cmath>
#include <filesystem>

namespace morlix::reveal::dev {

render::AssetPaths source_tree_assets(int* stand_ins) {
  const std::string fonts = MORLIX_FONTS_DIR;
  const std::string modules = MORLIX_NODE_MODULES;
  const std::string fallback = MORLIX_FALLBACK_FONT;
  int missing = 0;
  auto pick = [&](const std::string& path) {
    if (std::filesystem::exists(path)) return path;
    ++missing;
    return fallback;
  };
  render::AssetPaths a;
  a.solid_font = pick(fonts + "/pokemon_solid.ttf");
  a.hollow_font = pick(fonts + "/pokemon_hollow.ttf");
  a.arcade_font = pick(fonts + "/morlix_arcade.ttf");
  a.sans_font = pick(modules + "/@expo-google-fonts/outfit/900Black/Outfit_900Black.ttf");
  a.fallback_font = fallback;
  a.emoji_font = MORLIX_EMOJI_FONT;
  if (stand_ins != nullptr) *stand_ins = missing;
  return a;
}

render::RgbaImage silhouette_of(const render::Mask& mask) {
  render::RgbaImage s;
  s.width = mask.width;
  s.height = mask.height;
  s.pixels.assign(mask.alpha.size() * 4, 0);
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
  const double body_top = h * 0.48, body_bottom = cut_at_bottom ? h + 10 : h * 0.9;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                            static_cast<std::size_t>(x);
      const double dx = x + 0.5 - head_x, dy = y + 0.5 - head_y;
      const bool head = dx * dx + dy * dy < head_r * head_r;
      const double half = w * (0.12 + 0.2 * std::min(1.0, (y - body_top) / (h * 0.2)));
      const bool body = y >= body_top && y < body_bottom && std::abs(x + 0.5 - head_x) < half;
      std::uint8_t* p = &s.photo.pixels[i * 4];
      if (head) {
        p[0] = 235, p[1] = 180, p[2] = 140;  // skin
      } else if (body) {
        p[0] = 200, p[1] = 30, p[2] = 60;   // red shirt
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
