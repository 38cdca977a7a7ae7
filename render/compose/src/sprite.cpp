#include "sprite.hpp"

#include <algorithm>
#include <cmath>

namespace morlix::reveal {
namespace {

// x / 255 rounded, exact for x in [0, 255 * 255].
inline std::uint32_t div255(std::uint32_t x) { return (x + 128 + ((x + 128) >> 8)) >> 8; }

struct Span1D {
  int dst0, src0, len;
};

Span1D clip(int pos, int size, int limit) {
  const int d0 = std::max(pos, 0);
  const int d1 = std::min(pos + size, limit);
  return {d0, d0 - pos, std::max(d1 - d0, 0)};
}

// One row of premultiplied "over" at full opacity. 16-bit lanes: d * (255 - a)
// + 128 plus its high byte stays below 65536. Built for AVX2 too, chosen at run time.
__attribute__((target_clones("avx2", "default"))) void over_row(const std::uint8_t* __restrict s,
                                                                std::uint8_t* __restrict d, int n) {
  for (int i = 0; i < n; i += 4) {
    const auto inv = static_cast<std::uint16_t>(255u - s[i + 3]);
    for (int c = 0; c < 4; ++c) {
      const auto prod = static_cast<std::uint16_t>(d[i + c] * inv + 128u);
      d[i + c] = static_cast<std::uint8_t>(s[i + c] +
                                           static_cast<std::uint16_t>((prod + (prod >> 8)) >> 8));
    }
  }
}

}  // namespace

void blend_over(FrameView frame, const Sprite& sprite, int x, int y, std::uint8_t opacity) {
  if (sprite.empty() || opacity == 0) return;
  const Span1D cols = clip(x, sprite.width, frame.width);
  const Span1D rows = clip(y, sprite.height, frame.height);
  if (cols.len == 0 || rows.len == 0) return;
  const std::uint32_t op = opacity;
  const bool has_spans = sprite.spans.size() == static_cast<std::size_t>(sprite.height);
  for (int r = 0; r < rows.len; ++r) {
    int c0 = cols.src0;
    int c1 = cols.src0 + cols.len;
    if (has_spans) {
      const auto [first, last] = sprite.spans[static_cast<std::size_t>(rows.src0 + r)];
      c0 = std::max(c0, first);
      c1 = std::min(c1, last);
      if (c0 >= c1) continue;
    }
    const std::uint8_t* __restrict s =
        sprite.px.data() +
        (static_cast<std::size_t>(rows.src0 + r) * static_cast<std::size_t>(sprite.width) +
         static_cast<std::size_t>(c0)) *
            4;
    std::uint8_t* __restrict d =
        frame.rgba.data() +
        (static_cast<std::size_t>(rows.dst0 + r) * static_cast<std::size_t>(frame.width) +
         static_cast<std::size_t>(cols.dst0 + (c0 - cols.src0))) *
            4;
    const int n = (c1 - c0) * 4;
    if (op == 255) {
      over_row(s, d, n);
    } else {
      for (int i = 0; i < n; i += 4) {
        const std::uint32_t sa = div255(s[i + 3] * op);
        const std::uint32_t inv = 255u - sa;
        for (int c = 0; c < 4; ++c) {
          d[i + c] = static_cast<std::uint8_t>(div255(s[i + c] * op) + div255(d[i + c] * inv));
        }
      }
    }
  }
}

void find_spans(Sprite& sprite) {
  sprite.spans.assign(static_cast<std::size_t>(std::max(sprite.height, 0)), {0, 0});
  for (int y = 0; y < sprite.height; ++y) {
    const std::uint8_t* row =
        sprite.px.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(sprite.width) * 4;
    int first = sprite.width, last = 0;
    for (int x = 0; x < sprite.width; ++x) {
      if (row[x * 4 + 3] != 0) {
        first = std::min(first, x);
        last = x + 1;
      }
    }
    sprite.spans[static_cast<std::size_t>(y)] =
        first < last ? std::pair{first, last} : std::pair{0, 0};
  }
}

Sprite stack(const Sprite& under, std::uint8_t opacity, const Sprite& over) {
  Sprite out{under.width, under.height, under.px, {}};
  for (std::uint8_t& v : out.px) v = static_cast<std::uint8_t>(div255(v * std::uint32_t{opacity}));
  blend_over(FrameView{out.px, out.width, out.height}, over, 0, 0);
  find_spans(out);
  return out;
}

void blend_scaled(FrameView frame, const Sprite& sprite, double cx, double cy, double scale,
                  std::uint8_t opacity, Clip clip) {
  if (sprite.empty() || opacity == 0 || scale <= 1e-3) return;
  const double w = sprite.width * scale;
  const double h = sprite.height * scale;
  const double left = cx - w / 2;
  const double top = cy - h / 2;
  const int x0 = std::max({0, clip.x0, static_cast<int>(std::floor(left))});
  const int y0 = std::max({0, clip.y0, static_cast<int>(std::floor(top))});
  const int x1 = std::min({frame.width, clip.x1, static_cast<int>(std::ceil(left + w))});
  const int y1 = std::min({frame.height, clip.y1, static_cast<int>(std::ceil(top + h))});
  if (x0 >= x1 || y0 >= y1) return;
  const double inv_scale = 1.0 / scale;
  const std::uint32_t op = opacity;
  const int sw = sprite.width;
  const int sh = sprite.height;
  const bool has_spans = sprite.spans.size() == static_cast<std::size_t>(sh);

  // Per column: the two source texels and their weights; a texel outside the
  // sprite gets weight 0, so the edges fade out instead of smearing.
  const auto cols = static_cast<std::size_t>(x1 - x0);
  std::vector<std::uint32_t> off0(cols), off1(cols), w0(cols), w1(cols);
  for (std::size_t i = 0; i < cols; ++i) {
    const double fx = (x0 + static_cast<double>(i) + 0.5 - left) * inv_scale - 0.5;
    const int sx = static_cast<int>(std::floor(fx));
    const auto wx = static_cast<std::uint32_t>((fx - sx) * 256.0);
    const bool in0 = sx >= 0 && sx < sw;
    const bool in1 = sx + 1 >= 0 && sx + 1 < sw;
    off0[i] = in0 ? static_cast<std::uint32_t>(sx) * 4 : 0;
    off1[i] = in1 ? static_cast<std::uint32_t>(sx + 1) * 4 : 0;
    w0[i] = in0 ? 256 - wx : 0;
    w1[i] = in1 ? wx : 0;
  }
  const std::vector<std::uint8_t> zero_row(static_cast<std::size_t>(sw) * 4, 0);
  auto row_ptr = [&](int sy) {
    if (sy < 0 || sy >= sh) return zero_row.data();
    return sprite.px.data() + static_cast<std::size_t>(sy) * static_cast<std::size_t>(sw) * 4;
  };

  for (int y = y0; y < y1; ++y) {
    const double fy = (y + 0.5 - top) * inv_scale - 0.5;
    const int sy = static_cast<int>(std::floor(fy));
    const auto wy = static_cast<std::uint32_t>((fy - sy) * 256.0);
    const std::uint8_t* r0 = row_ptr(sy);
    const std::uint8_t* r1 = row_ptr(sy + 1);
    // Only the columns the two source rows hold anything in (a sprite's clear margins
    // and the space around a figure cost nothing).
    std::size_t first = 0, last = cols;
    if (has_spans) {
      int s0 = sw, s1 = 0;
      for (const int row : {sy, sy + 1}) {
        if (row < 0 || row >= sh) continue;
        const auto [a, b] = sprite.spans[static_cast<std::size_t>(row)];
        if (a < b) s0 = std::min(s0, a), s1 = std::max(s1, b);
      }
      if (s0 >= s1) continue;
      const double from = left + (s0 - 0.5) * scale - 1 - x0;
      const double to = left + (s1 + 0.5) * scale + 1 - x0;
      first =
          static_cast<std::size_t>(std::clamp(std::floor(from), 0.0, static_cast<double>(cols)));
      last = static_cast<std::size_t>(std::clamp(std::ceil(to), 0.0, static_cast<double>(cols)));
    }
    std::uint8_t* d =
        frame.rgba.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(frame.width) +
                             static_cast<std::size_t>(x0) + first) *
                                4;
    for (std::size_t i = first; i < last; ++i, d += 4) {
      const std::uint32_t a0 = off0[i], a1 = off1[i], u0 = w0[i], u1 = w1[i];
      const std::uint32_t alpha_top = r0[a0 + 3] * u0 + r0[a1 + 3] * u1;
      const std::uint32_t alpha_bottom = r1[a0 + 3] * u0 + r1[a1 + 3] * u1;
      const std::uint32_t alpha = (alpha_top * (256 - wy) + alpha_bottom * wy + (1u << 15)) >> 16;
      if (alpha == 0) continue;
      const std::uint32_t sa = div255(alpha * op);
      const std::uint32_t inv = 255u - sa;
      for (std::uint32_t c = 0; c < 3; ++c) {
        const std::uint32_t top_v = r0[a0 + c] * u0 + r0[a1 + c] * u1;
        const std::uint32_t bottom_v = r1[a0 + c] * u0 + r1[a1 + c] * u1;
        const std::uint32_t v = (top_v * (256 - wy) + bottom_v * wy + (1u << 15)) >> 16;
        d[c] = static_cast<std::uint8_t>(
            std::min<std::uint32_t>(255, div255(v * op) + div255(d[c] * inv)));
      }
      d[3] = static_cast<std::uint8_t>(std::min<std::uint32_t>(255, sa + div255(d[3] * inv)));
    }
  }
}

void flash_white(FrameView frame, std::uint8_t amount) {
  if (amount == 0) return;
  const std::uint32_t a = amount;
  const std::uint32_t keep = 255u - a;
  std::uint8_t* __restrict d = frame.rgba.data();
  const std::size_t n = frame.rgba.size();
  for (std::size_t i = 0; i < n; ++i) {
    d[i] = static_cast<std::uint8_t>(a + div255(d[i] * keep));
  }
}

}  // namespace morlix::reveal
