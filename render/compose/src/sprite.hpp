#pragma once
// Premultiplied RGBA layers drawn once and blended into frames many times.
#include <array>
#include <cstdint>
#include <optional>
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
  // Per row, the longest run of fully opaque columns [first, last): what the sprite hides
  // completely. Empty means none is known.
  std::vector<std::pair<int, int>> solid;
  // The one colour all fully opaque texels hold, when they hold one (a silhouette's black):
  // opaque runs are then filled, not copied or resampled.
  std::optional<std::array<std::uint8_t, 4>> opaque_colour;

  bool empty() const { return width <= 0 || height <= 0; }
};

// Where a frame lives in memory: RGBA8, rows packed.
struct FrameView {
  std::span<std::uint8_t> rgba;
  int width = 0;
  int height = 0;
};

// Records each row's non-transparent columns so blending skips the clear margins, its
// opaque run, which blending copies and what lies beneath need not be drawn, and whether
// all opaque texels share one colour.
void find_spans(Sprite& sprite);

// Per frame row, the columns [first, last) that blend_over(frame, sprite, x, y) at full
// opacity paints fully opaque; {0, 0} where none. `cover` holds one entry per frame row.
void covered_columns(const Sprite& sprite, int x, int y, int frame_width,
                     std::span<std::pair<int, int>> cover);

// `under` at `opacity`, with `over` laid on top; both the same size.
Sprite stack(const Sprite& under, std::uint8_t opacity, const Sprite& over);

// Blends `sprite` with its top-left corner at (x, y), clipped to the frame.
void blend_over(FrameView frame, const Sprite& sprite, int x, int y, std::uint8_t opacity = 255);

// A part of the frame drawing is kept to: columns [x0, x1), rows [y0, y1).
struct Clip {
  int x0 = 0, y0 = 0, x1 = 1 << 30, y1 = 1 << 30;
};

// `sprite` scaled by `scale` about its centre, which lands on (cx, cy); bilinear sampling,
// for the few frames where a layer grows or shrinks. Keeps a reference to `sprite`.
class ScaledBlend {
 public:
  ScaledBlend(int frame_width, int frame_height, const Sprite& sprite, double cx, double cy,
              double scale, Clip clip = {});
  // Per frame row, the columns draw() at full opacity paints fully opaque; {0, 0} where none.
  void cover(std::span<std::pair<int, int>> out) const;
  void draw(FrameView frame, std::uint8_t opacity = 255) const;

 private:
  struct Row {
    int sy;            // upper source row
    std::uint32_t wy;  // weight of the lower one, 0..256
  };
  // One source row resampled across to the output columns [first, last), x256 per channel;
  // zero outside them.
  struct Across {
    int source_row = -1;
    std::size_t first = 0, last = 0;
    std::vector<std::uint16_t> v;
  };
  Row row(int y) const;
  std::pair<std::size_t, std::size_t> columns_over(int lo, int hi) const;
  // Output columns (from x0_) whose four taps are all opaque; empty where none.
  std::pair<std::size_t, std::size_t> opaque_columns(const Row& r) const;
  void resample_across(int source_row, Across& out) const;

  const Sprite* sprite_;
  double left_ = 0, top_ = 0, inv_scale_ = 1;
  int x0_ = 0, y0_ = 0, x1_ = 0, y1_ = 0;  // the frame box it may touch
  std::vector<int> sx_;                    // per column from x0_: left source texel
  std::vector<std::uint32_t> wx_;          // ... and the right one's weight, 0..256
  // ... both taps' weights again, once per channel.
  std::vector<std::uint16_t> left_w_, right_w_;
  // Where each run of columns starts whose left texels follow one another: near scale 1
  // the runs are long and read their texels as one stretch. Empty where runs are too short.
  std::vector<std::size_t> runs_;
};

// ScaledBlend's draw in one call.
void blend_scaled(FrameView frame, const Sprite& sprite, double cx, double cy, double scale,
                  std::uint8_t opacity = 255, Clip clip = {});

// Mixes white over the whole frame with weight `amount` (0..255).
void flash_white(FrameView frame, std::uint8_t amount);

}  // namespace morlix::reveal
