#pragma once
// Premultiplied RGBA layers drawn once and blended into frames many times.
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace morlix::reveal {

struct Sprite {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> px;  // premultiplied RGBA, rows packed
  // Per row, the columns [first, last) holding anything; empty means "all".
  std::vector<std::pair<int, int>> spans;

  bool empty() const { return width <= 0 || height <= 0; }
};

// Where a frame lives in memory: RGBA8, rows packed.
struct FrameView {
  std::span<std::uint8_t> rgba;
  int width = 0;
  int height = 0;
};

// Records each row's non-transparent columns so blending skips the clear margins.
void find_spans(Sprite& sprite);

// `under` at `opacity`, with `over` laid on top; both the same size.
Sprite stack(const Sprite& under, std::uint8_t opacity, const Sprite& over);

// Blends `sprite` with its top-left corner at (x, y), clipped to the frame.
void blend_over(FrameView frame, const Sprite& sprite, int x, int y, std::uint8_t opacity = 255);

// A part of the frame drawing is kept to: columns [x0, x1), rows [y0, y1).
struct Clip {
  int x0 = 0, y0 = 0, x1 = 1 << 30, y1 = 1 << 30;
};

// Blends `sprite` scaled by `scale` about its centre, which lands on (cx, cy);
// bilinear sampling, for the few frames where a layer grows or shrinks.
void blend_scaled(FrameView frame, const Sprite& sprite, double cx, double cy, double scale,
                  std::uint8_t opacity = 255, Clip clip = {});

// Mixes white over the whole frame with weight `amount` (0..255).
void flash_white(FrameView frame, std::uint8_t amount);

}  // namespace morlix::reveal
