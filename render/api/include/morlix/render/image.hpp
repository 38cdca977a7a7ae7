#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace morlix::render {

// 8-bit RGBA, straight (not premultiplied) alpha, rows packed with no padding.
struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // width * height * 4

  std::size_t stride() const { return static_cast<std::size_t>(width) * 4; }
};

// Subject coverage at the photo's own resolution: 0 background, 255 subject.
struct Mask {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> alpha;  // width * height
};

}  // namespace morlix::render
