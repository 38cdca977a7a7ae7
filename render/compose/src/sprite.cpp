#include "sprite.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <tuple>

namespace morlix::reveal {
namespace {

// x / 255 rounded, exact for x in [0, 255 * 255].
inline std::uint32_t div255(std::uint32_t x) { return (x + 128 + ((x + 128) >> 8)) >> 8; }

// The same in 16-bit lanes, for the product of two bytes: twice the lanes per vector.
inline std::uint16_t div255_16(std::uint16_t x) {
  const auto y = static_cast<std::uint16_t>(x + 128u);
  return static_cast<std::uint16_t>(static_cast<std::uint16_t>(y + (y >> 8)) >> 8);
}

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

// Two neighbouring texels weighted and summed per channel, x256: exact, as the weights sum to
// 256 and no sum passes 255 * 256.
using U8x8 = std::uint8_t __attribute__((vector_size(8)));
using U8x16 = std::uint8_t __attribute__((vector_size(16)));
using U16x8 = std::uint16_t __attribute__((vector_size(16)));
using U16x16 = std::uint16_t __attribute__((vector_size(32)));

// Output columns [first, last) of one source row, both taps of each inside the row, its
// left texel at `sx`. Two columns at a time, wider with AVX2.
__attribute__((target_clones("avx2", "default"))) void mix_taps(
    const std::uint8_t* __restrict src, const int* __restrict sx,
    const std::uint16_t* __restrict left_w, const std::uint16_t* __restrict right_w,
    std::uint16_t* __restrict out, std::size_t first, std::size_t last) {
  std::size_t i = first;
  for (; i + 2 <= last; i += 2) {
    U8x8 t0, t1;
    std::memcpy(&t0, src + sx[i] * 4, sizeof t0);
    std::memcpy(&t1, src + sx[i + 1] * 4, sizeof t1);
    U16x8 l, r;  // the weights of both columns, left taps then right ones
    std::memcpy(&l, left_w + i * 4, sizeof l);
    std::memcpy(&r, right_w + i * 4, sizeof r);
    const U8x16 t =
        __builtin_shufflevector(t0, t1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const U16x16 w =
        __builtin_shufflevector(l, r, 0, 1, 2, 3, 8, 9, 10, 11, 4, 5, 6, 7, 12, 13, 14, 15);
    const U16x16 p = __builtin_convertvector(t, U16x16) * w;
    const U16x16 sum =
        p + __builtin_shufflevector(p, p, 4, 5, 6, 7, 0, 1, 2, 3, 12, 13, 14, 15, 8, 9, 10, 11);
    const U16x8 both = __builtin_shufflevector(sum, sum, 0, 1, 2, 3, 8, 9, 10, 11);
    std::memcpy(out + i * 4, &both, sizeof both);
  }
  for (; i < last; ++i) {
    const std::uint8_t* t = src + sx[i] * 4;
    for (std::size_t c = 0; c < 4; ++c) {
      out[i * 4 + c] =
          static_cast<std::uint16_t>(t[c] * left_w[i * 4 + c] + t[4 + c] * right_w[i * 4 + c]);
    }
  }
}

// `n` values of a run of columns whose left texels follow one another from `src`: the right
// taps are the next texels along, so both read as plain stretches.
__attribute__((target_clones("avx2", "default"))) void mix_run(
    const std::uint8_t* __restrict src, const std::uint16_t* __restrict left_w,
    const std::uint16_t* __restrict right_w, std::uint16_t* __restrict out, std::size_t n) {
  for (std::size_t k = 0; k < n; ++k) {
    out[k] = static_cast<std::uint16_t>(src[k] * left_w[k] + src[k + 4] * right_w[k]);
  }
}

// Two rows resampled across (x256) mixed down by weights summing to 256, rounded to bytes.
// 16-bit weights let the products be taken as 16 x 16 -> 32 bits, cheaper than full 32-bit ones.
__attribute__((target_clones("avx2", "default"))) void mix_down(const std::uint16_t* __restrict a,
                                                                const std::uint16_t* __restrict b,
                                                                std::uint16_t w0, std::uint16_t w1,
                                                                std::uint8_t* __restrict out,
                                                                int n) {
  for (int k = 0; k < n; ++k) {
    const std::uint32_t sum = std::uint32_t{a[k]} * std::uint32_t{w0} +
                              std::uint32_t{b[k]} * std::uint32_t{w1} + (1u << 15);
    out[k] = static_cast<std::uint8_t>(sum >> 16);
  }
}

// One row of premultiplied "over" at any opacity; `n` counts bytes.
__attribute__((target_clones("avx2", "default"))) void faded_row(const std::uint8_t* __restrict s,
                                                                 std::uint8_t* __restrict d, int n,
                                                                 std::uint16_t op) {
  for (int i = 0; i < n; i += 4) {
    const auto inv =
        static_cast<std::uint16_t>(255u - div255_16(static_cast<std::uint16_t>(s[i + 3] * op)));
    for (int c = 0; c < 4; ++c) {
      const auto sum =
          static_cast<std::uint16_t>(div255_16(static_cast<std::uint16_t>(s[i + c] * op)) +
                                     div255_16(static_cast<std::uint16_t>(d[i + c] * inv)));
      d[i + c] = static_cast<std::uint8_t>(std::min<std::uint16_t>(255, sum));
    }
  }
}

void blend_row(const std::uint8_t* __restrict s, std::uint8_t* __restrict d, int n,
               std::uint32_t op) {
  if (op == 255) {
    over_row(s, d, n);
  } else {
    faded_row(s, d, n, static_cast<std::uint16_t>(op));
  }
}

// Every byte mixed toward 255 by `amount`.
__attribute__((target_clones("avx2", "default"))) void whiten(std::uint8_t* __restrict d,
                                                              std::size_t n, std::uint8_t amount) {
  const std::uint16_t a = amount;
  const auto keep = static_cast<std::uint16_t>(255u - a);
  for (std::size_t i = 0; i < n; ++i) {
    d[i] = static_cast<std::uint8_t>(a + div255_16(static_cast<std::uint16_t>(d[i] * keep)));
  }
}

// `n` pixels of one colour.
void fill_pixels(std::uint8_t* __restrict d, const std::array<std::uint8_t, 4>& colour,
                 std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) std::memcpy(d + i * 4, colour.data(), 4);
}

}  // namespace

void blend_over(FrameView frame, const Sprite& sprite, int x, int y, std::uint8_t opacity) {
  if (sprite.empty() || opacity == 0) return;
  const Span1D cols = clip(x, sprite.width, frame.width);
  const Span1D rows = clip(y, sprite.height, frame.height);
  if (cols.len == 0 || rows.len == 0) return;
  const std::uint32_t op = opacity;
  const bool has_spans = sprite.spans.size() == static_cast<std::size_t>(sprite.height);
  const bool has_solid = sprite.solid.size() == static_cast<std::size_t>(sprite.height);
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
    // The opaque run replaces what is there: a copy, the sides blended.
    int o0 = c0, o1 = c0;
    if (has_solid && op == 255) {
      const auto [first, last] = sprite.solid[static_cast<std::size_t>(rows.src0 + r)];
      o0 = std::clamp(first, c0, c1);
      o1 = std::clamp(last, o0, c1);
    }
    if (o0 == o1) {
      blend_row(s, d, n, op);
    } else {
      over_row(s, d, (o0 - c0) * 4);
      if (sprite.opaque_colour) {
        fill_pixels(d + (o0 - c0) * 4, *sprite.opaque_colour, static_cast<std::size_t>(o1 - o0));
      } else {
        std::memcpy(d + (o0 - c0) * 4, s + (o0 - c0) * 4, static_cast<std::size_t>(o1 - o0) * 4);
      }
      over_row(s + (o1 - c0) * 4, d + (o1 - c0) * 4, (c1 - o1) * 4);
    }
  }
}

void find_spans(Sprite& sprite) {
  const auto rows = static_cast<std::size_t>(std::max(sprite.height, 0));
  sprite.spans.assign(rows, {0, 0});
  sprite.solid.assign(rows, {0, 0});
  sprite.opaque_colour.reset();
  bool one_colour = true;
  for (int y = 0; y < sprite.height; ++y) {
    const std::uint8_t* row =
        sprite.px.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(sprite.width) * 4;
    int first = sprite.width, last = 0;
    std::pair<int, int> solid{0, 0};
    int run = -1;  // start of the opaque run under way
    for (int x = 0; x < sprite.width; ++x) {
      const std::uint8_t a = row[x * 4 + 3];
      if (a != 0) {
        first = std::min(first, x);
        last = x + 1;
      }
      if (a == 255) {
        const std::uint8_t* p = row + x * 4;
        if (!sprite.opaque_colour) {
          sprite.opaque_colour = std::array<std::uint8_t, 4>{p[0], p[1], p[2], p[3]};
        } else if (!std::equal(p, p + 4, sprite.opaque_colour->begin())) {
          one_colour = false;
        }
        if (run < 0) run = x;
        if (x + 1 - run > solid.second - solid.first) solid = {run, x + 1};
      } else {
        run = -1;
      }
    }
    sprite.spans[static_cast<std::size_t>(y)] =
        first < last ? std::pair{first, last} : std::pair{0, 0};
    sprite.solid[static_cast<std::size_t>(y)] = solid;
  }
  if (!one_colour) sprite.opaque_colour.reset();
}

void covered_columns(const Sprite& sprite, int x, int y, int frame_width,
                     std::span<std::pair<int, int>> cover) {
  std::fill(cover.begin(), cover.end(), std::pair{0, 0});
  if (sprite.solid.size() != static_cast<std::size_t>(sprite.height)) return;
  const int frame_height = static_cast<int>(cover.size());
  const int y0 = std::max(y, 0);
  const int y1 = std::min(y + sprite.height, frame_height);
  for (int fy = y0; fy < y1; ++fy) {
    const auto [first, last] = sprite.solid[static_cast<std::size_t>(fy - y)];
    const int a = std::clamp(x + first, 0, frame_width);
    const int b = std::clamp(x + last, 0, frame_width);
    if (a < b) cover[static_cast<std::size_t>(fy)] = {a, b};
  }
}

Sprite stack(const Sprite& under, std::uint8_t opacity, const Sprite& over) {
  Sprite out{under.width, under.height, under.px, {}, {}, {}};
  for (std::uint8_t& v : out.px) v = static_cast<std::uint8_t>(div255(v * std::uint32_t{opacity}));
  blend_over(FrameView{out.px, out.width, out.height}, over, 0, 0);
  find_spans(out);
  return out;
}

ScaledBlend::ScaledBlend(int frame_width, int frame_height, const Sprite& sprite, double cx,
                         double cy, double scale, Clip clip)
    : sprite_(&sprite) {
  if (sprite.empty() || scale <= 1e-3) return;
  const double w = sprite.width * scale;
  const double h = sprite.height * scale;
  left_ = cx - w / 2;
  top_ = cy - h / 2;
  inv_scale_ = 1.0 / scale;
  x0_ = std::max({0, clip.x0, static_cast<int>(std::floor(left_))});
  y0_ = std::max({0, clip.y0, static_cast<int>(std::floor(top_))});
  x1_ = std::min({frame_width, clip.x1, static_cast<int>(std::ceil(left_ + w))});
  y1_ = std::min({frame_height, clip.y1, static_cast<int>(std::ceil(top_ + h))});
  if (x0_ >= x1_ || y0_ >= y1_) return;
  // Per column: the left source texel and the weight of its right neighbour, 0..256.
  const auto cols = static_cast<std::size_t>(x1_ - x0_);
  sx_.resize(cols);
  wx_.resize(cols);
  left_w_.resize(cols * 4);
  right_w_.resize(cols * 4);
  for (std::size_t i = 0; i < cols; ++i) {
    const double fx = (x0_ + static_cast<double>(i) + 0.5 - left_) * inv_scale_ - 0.5;
    sx_[i] = static_cast<int>(std::floor(fx));
    wx_[i] = static_cast<std::uint32_t>((fx - sx_[i]) * 256.0);
    std::fill_n(left_w_.begin() + static_cast<std::ptrdiff_t>(i * 4), 4,
                static_cast<std::uint16_t>(256 - wx_[i]));
    std::fill_n(right_w_.begin() + static_cast<std::ptrdiff_t>(i * 4), 4,
                static_cast<std::uint16_t>(wx_[i]));
    if (i == 0 || sx_[i] != sx_[i - 1] + 1) runs_.push_back(i);
  }
  // Runs of a few columns cost more to walk than to gather.
  constexpr std::size_t kMinRun = 8;
  if (runs_.size() * kMinRun > cols) runs_.clear();
}

ScaledBlend::Row ScaledBlend::row(int y) const {
  const double fy = (y + 0.5 - top_) * inv_scale_ - 0.5;
  const int sy = static_cast<int>(std::floor(fy));
  return {sy, static_cast<std::uint32_t>((fy - sy) * 256.0)};
}

// Output columns whose left texel lies in [lo, hi]: sx_ never decreases along the row.
std::pair<std::size_t, std::size_t> ScaledBlend::columns_over(int lo, int hi) const {
  const auto first = std::lower_bound(sx_.begin(), sx_.end(), lo);
  const auto last = std::upper_bound(first, sx_.end(), hi);
  return {static_cast<std::size_t>(first - sx_.begin()),
          static_cast<std::size_t>(last - sx_.begin())};
}

std::pair<std::size_t, std::size_t> ScaledBlend::opaque_columns(const Row& r) const {
  const Sprite& sprite = *sprite_;
  if (r.sy < 0 || r.sy + 1 >= sprite.height ||
      sprite.solid.size() != static_cast<std::size_t>(sprite.height)) {
    return {0, 0};
  }
  // Both taps of both rows opaque: the resampled pixel is opaque too.
  const auto [a0, b0] = sprite.solid[static_cast<std::size_t>(r.sy)];
  const auto [a1, b1] = sprite.solid[static_cast<std::size_t>(r.sy + 1)];
  const int a = std::max(a0, a1), b = std::min(b0, b1);
  if (b - a < 2) return {0, 0};
  return columns_over(a, b - 2);
}

void ScaledBlend::cover(std::span<std::pair<int, int>> out) const {
  std::fill(out.begin(), out.end(), std::pair{0, 0});
  if (sx_.empty()) return;
  const int rows = std::min(y1_, static_cast<int>(out.size()));
  for (int y = y0_; y < rows; ++y) {
    const auto [first, last] = opaque_columns(row(y));
    if (first < last) {
      out[static_cast<std::size_t>(y)] = {x0_ + static_cast<int>(first),
                                          x0_ + static_cast<int>(last)};
    }
  }
}

void ScaledBlend::resample_across(int source_row, Across& out) const {
  const Sprite& sprite = *sprite_;
  const int sw = sprite.width;
  std::size_t first = 0, last = 0;
  if (source_row >= 0 && source_row < sprite.height) {
    const auto [a, b] = sprite.spans.size() == static_cast<std::size_t>(sprite.height)
                            ? sprite.spans[static_cast<std::size_t>(source_row)]
                            : std::pair{0, sw};
    // Only the columns reaching a texel the row holds anything in (a sprite's clear margins
    // and the space around a figure cost nothing).
    if (a < b) std::tie(first, last) = columns_over(a - 1, b - 1);
  }
  // What the row held before and does not hold now goes back to zero.
  std::uint16_t* v = out.v.data();
  if (out.first < out.last) {
    std::fill(v + out.first * 4, v + std::min(out.last, std::max(first, out.first)) * 4,
              std::uint16_t{0});
    std::fill(v + std::max(out.first, std::min(last, out.last)) * 4, v + out.last * 4,
              std::uint16_t{0});
  }
  out.source_row = source_row;
  out.first = first;
  out.last = last;
  if (first >= last) return;
  const std::uint8_t* src =
      sprite.px.data() + static_cast<std::size_t>(source_row) * static_cast<std::size_t>(sw) * 4;
  // Columns with a tap past the sprite's side read a clear texel there; the rest, in one go.
  const auto [inside_first, inside_last] = columns_over(0, sw - 2);
  const std::size_t in0 = std::clamp(inside_first, first, last);
  const std::size_t in1 = std::clamp(inside_last, in0, last);
  static constexpr std::uint8_t kClear[4] = {0, 0, 0, 0};
  auto one_side = [&](std::size_t i) {
    const int sx = sx_[i];
    const std::uint8_t* t0 = sx >= 0 ? src + sx * 4 : kClear;
    const std::uint8_t* t1 = sx + 1 < sw ? src + (sx + 1) * 4 : kClear;
    for (std::size_t c = 0; c < 4; ++c) {
      v[i * 4 + c] =
          static_cast<std::uint16_t>(t0[c] * left_w_[i * 4 + c] + t1[c] * right_w_[i * 4 + c]);
    }
  };
  auto inside = [&](std::size_t from, std::size_t to) {
    if (from >= to) return;
    if (runs_.empty()) {
      mix_taps(src, sx_.data(), left_w_.data(), right_w_.data(), v, from, to);
      return;
    }
    auto next = std::upper_bound(runs_.begin(), runs_.end(), from);
    for (std::size_t i = from; i < to; ++next) {
      const std::size_t stop = std::min(next == runs_.end() ? sx_.size() : *next, to);
      mix_run(src + sx_[i] * 4, left_w_.data() + i * 4, right_w_.data() + i * 4, v + i * 4,
              (stop - i) * 4);
      i = stop;
    }
  };
  for (std::size_t i = first; i < in0; ++i) one_side(i);
  // A one-colour sprite's opaque run resamples to that colour: filled, not computed.
  std::size_t o0 = in1, o1 = in1;
  if (sprite.opaque_colour && sprite.solid.size() == static_cast<std::size_t>(sprite.height)) {
    const auto [a, b] = sprite.solid[static_cast<std::size_t>(source_row)];
    if (b - a >= 2) {
      const auto [c0, c1] = columns_over(a, b - 2);
      o0 = std::clamp(c0, in0, in1);
      o1 = std::clamp(c1, o0, in1);
    }
  }
  inside(in0, o0);
  if (o0 < o1) {
    std::uint16_t colour[4];
    for (std::size_t c = 0; c < 4; ++c) {
      colour[c] = static_cast<std::uint16_t>((*sprite.opaque_colour)[c] * 256u);
    }
    for (std::size_t i = o0; i < o1; ++i) std::memcpy(v + i * 4, colour, sizeof colour);
  }
  inside(o1, in1);
  for (std::size_t i = in1; i < last; ++i) one_side(i);
}

void ScaledBlend::draw(FrameView frame, std::uint8_t opacity) const {
  const Sprite& sprite = *sprite_;
  if (sx_.empty() || opacity == 0) return;
  const std::uint32_t op = opacity;
  const int sh = sprite.height;
  // Each source row is resampled across once and kept while the output rows still need it:
  // bilinear weights are separable, so across-then-down sums the same exact products as
  // down-then-across and rounds once, the same way.
  const std::size_t cols = sx_.size();
  Across upper{std::numeric_limits<int>::min(), 0, 0, std::vector<std::uint16_t>(cols * 4, 0)};
  Across lower{std::numeric_limits<int>::min(), 0, 0, std::vector<std::uint16_t>(cols * 4, 0)};
  std::vector<std::uint8_t> line(cols * 4);

  for (int y = y0_; y < y1_; ++y) {
    const Row r = row(y);
    if (upper.source_row != r.sy) {
      if (lower.source_row == r.sy) {
        std::swap(upper, lower);
      } else {
        resample_across(r.sy, upper);
      }
    }
    if (lower.source_row != r.sy + 1) resample_across(r.sy + 1, lower);
    std::size_t first = cols, last = 0;
    for (const Across* a : {&upper, &lower}) {
      if (a->first < a->last) first = std::min(first, a->first), last = std::max(last, a->last);
    }
    if (first >= last) continue;
    const auto w0 = static_cast<std::uint16_t>(r.sy >= 0 && r.sy < sh ? 256 - r.wy : 0);
    const auto w1 = static_cast<std::uint16_t>(r.sy + 1 >= 0 && r.sy + 1 < sh ? r.wy : 0);
    auto down = [&](std::size_t from, std::size_t to, std::uint8_t* out) {
      mix_down(upper.v.data() + from * 4, lower.v.data() + from * 4, w0, w1, out,
               static_cast<int>(to - from) * 4);
    };
    std::uint8_t* d =
        frame.rgba.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(frame.width) +
                             static_cast<std::size_t>(x0_) + first) *
                                4;
    // Where all four taps are opaque the result replaces the frame: written straight in.
    std::size_t o0 = first, o1 = first;
    if (op == 255) {
      const auto [a, b] = opaque_columns(r);
      o0 = std::clamp(a, first, last);
      o1 = std::clamp(b, o0, last);
    }
    if (o0 == o1) {
      down(first, last, line.data());
      blend_row(line.data(), d, static_cast<int>(last - first) * 4, op);
      continue;
    }
    down(first, o0, line.data());
    over_row(line.data(), d, static_cast<int>(o0 - first) * 4);
    if (sprite.opaque_colour) {
      fill_pixels(d + (o0 - first) * 4, *sprite.opaque_colour, o1 - o0);
    } else {
      down(o0, o1, d + (o0 - first) * 4);
    }
    down(o1, last, line.data());
    over_row(line.data(), d + (o1 - first) * 4, static_cast<int>(last - o1) * 4);
  }
}

void blend_scaled(FrameView frame, const Sprite& sprite, double cx, double cy, double scale,
                  std::uint8_t opacity, Clip clip) {
  ScaledBlend(frame.width, frame.height, sprite, cx, cy, scale, clip).draw(frame, opacity);
}

void flash_white(FrameView frame, std::uint8_t amount) {
  if (amount == 0) return;
  whiten(frame.rgba.data(), frame.rgba.size(), amount);
}

}  // namespace morlix::reveal
