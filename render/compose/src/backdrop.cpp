#include "backdrop.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <numbers>
#include <vector>

#include "morlix/reveal/timeline.hpp"

namespace morlix::reveal {
namespace {

// One frame's geometry; every backdrop is built for one format's size.
struct Canvas {
  int width = 0;
  int height = 0;
  std::size_t pixels() const {
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  }
  double centre_x() const { return width / 2.0; }
  double centre_y() const { return height / 2.0 - 20; }
  // 1 at 1080 pixels on the short side; sizes drawn for 1080p scale with it.
  double unit() const { return std::min(width, height) / 1080.0; }
};

Canvas canvas_of(render::VideoFormat format) {
  const render::FrameSize size = render::frame_size(format);
  return {size.width, size.height};
}

struct Rgbf {
  double r, g, b;
};

Rgbf hex(std::uint32_t v) {
  return {((v >> 16) & 0xff) / 255.0, ((v >> 8) & 0xff) / 255.0, (v & 0xff) / 255.0};
}
Rgbf mix(Rgbf a, Rgbf b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
double smoothstep(double e0, double e1, double x) {
  const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

void put(std::vector<std::uint8_t>& plane, std::size_t i, Rgbf c) {
  plane[i * 4 + 0] = static_cast<std::uint8_t>(std::lround(std::clamp(c.r, 0.0, 1.0) * 255));
  plane[i * 4 + 1] = static_cast<std::uint8_t>(std::lround(std::clamp(c.g, 0.0, 1.0) * 255));
  plane[i * 4 + 2] = static_cast<std::uint8_t>(std::lround(std::clamp(c.b, 0.0, 1.0) * 255));
  plane[i * 4 + 3] = 255;
}

// The opening iris over the first moments: black outside a growing soft circle. Per row it
// tells which columns are black (the backdrop need not be drawn there), which lie in the soft
// ring and which are left as drawn.
class Iris {
 public:
  // [lit0, lit1): not black; [open0, open1) within it: untouched.
  struct Row {
    int lit0, open0, open1, lit1;
  };

  Iris(double t, const Canvas& canvas, const std::vector<std::uint16_t>& radius16)
      : canvas_(canvas), radius16_(radius16), active_(t < kBackdropInEnd) {
    if (!active_) return;
    const double u = std::clamp(t / kBackdropInEnd, 0.0, 1.0);
    const double eased = 1 - (1 - u) * (1 - u) * (1 - u);
    const double max_r =
        std::hypot(std::max(canvas.centre_x(), canvas.width - canvas.centre_x()),
                   std::max(canvas.centre_y(), canvas.height - canvas.centre_y())) +
        80;
    edge_ = static_cast<int>(eased * max_r * 16);
  }

  bool active() const { return active_; }

  // The radius grows outward from the middle column both ways (radius_map makes sure), so
  // each boundary is found by bisection.
  Row row(int y) const {
    const int width = canvas_.width;
    if (!active_) return {0, 0, width, width};
    const std::uint16_t* r =
        radius16_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    const int mid = width / 2;
    auto first = [&](int lo, int hi, auto&& pred) {
      return static_cast<int>(std::partition_point(r + lo, r + hi, pred) - r);
    };
    const int lit0 = first(0, mid, [&](std::uint16_t v) { return weight(v) == 0; });
    const int open0 = first(lit0, mid, [&](std::uint16_t v) { return weight(v) < 256; });
    const int open1 = first(mid, width, [&](std::uint16_t v) { return weight(v) == 256; });
    const int lit1 = first(open1, width, [&](std::uint16_t v) { return weight(v) > 0; });
    return {lit0, open0, open1, lit1};
  }

  // Row y's black part made black (opaque) and its soft ring darkened.
  void shade(FrameView frame, int y, const Row& row) const {
    const auto width = static_cast<std::size_t>(canvas_.width);
    std::uint8_t* d = frame.rgba.data() + static_cast<std::size_t>(y) * width * 4;
    const std::uint16_t* r = radius16_.data() + static_cast<std::size_t>(y) * width;
    auto black = [&](int from, int to) {
      for (int x = from; x < to; ++x) {
        std::uint8_t* p = d + static_cast<std::size_t>(x) * 4;
        p[0] = p[1] = p[2] = 0;
        p[3] = 255;
      }
    };
    auto ring = [&](int from, int to) {
      for (int x = from; x < to; ++x) {
        const int w = weight(r[x]);
        std::uint8_t* p = d + static_cast<std::size_t>(x) * 4;
        for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>((p[c] * w) >> 8);
      }
    };
    black(0, row.lit0);
    ring(row.lit0, row.open0);
    ring(row.open1, row.lit1);
    black(row.lit1, canvas_.width);
  }

 private:
  static constexpr int kSoft = 60 * 16;  // soft edge width in radius units
  int weight(std::uint16_t r) const { return std::clamp((edge_ - r) * 256 / kSoft, 0, 256); }

  const Canvas& canvas_;
  const std::vector<std::uint16_t>& radius16_;
  bool active_;
  int edge_ = 0;
};

// Calls paint(from, to) for the columns of a row the iris lights, less the covered columns
// [first, last).
template <class Paint>
void paint_around(const Iris::Row& lit, int first, int last, Paint&& paint) {
  if (first >= last) first = last = lit.lit1;
  const int a1 = std::min(lit.lit1, std::max(first, lit.lit0));
  const int b0 = std::max(lit.lit0, std::min(last, lit.lit1));
  if (lit.lit0 < a1) paint(static_cast<std::size_t>(lit.lit0), static_cast<std::size_t>(a1));
  if (b0 < lit.lit1) paint(static_cast<std::size_t>(b0), static_cast<std::size_t>(lit.lit1));
}

// Calls paint(first, count) for each run of pixels, counted from the frame's start, that
// neither the cover nor the iris's black hides, and lets the iris shade each row after.
template <class Paint>
void each_open_run(const Canvas& canvas, RowCover cover, const Iris& iris, FrameView frame,
                   Paint&& paint) {
  const bool covered = cover.size() == static_cast<std::size_t>(canvas.height);
  if (!covered && !iris.active()) {
    paint(std::size_t{0}, canvas.pixels());
    return;
  }
  const auto width = static_cast<std::size_t>(canvas.width);
  for (int y = 0; y < canvas.height; ++y) {
    const std::size_t row = static_cast<std::size_t>(y) * width;
    const auto [first, last] = covered ? cover[static_cast<std::size_t>(y)] : std::pair{0, 0};
    const Iris::Row lit = iris.row(y);
    paint_around(lit, first, last,
                 [&](std::size_t from, std::size_t to) { paint(row + from, to - from); });
    if (iris.active()) iris.shade(frame, y, lit);
  }
}

std::vector<std::uint16_t> radius_map(const Canvas& canvas) {
  std::vector<std::uint16_t> r(canvas.pixels());
  for (int y = 0; y < canvas.height; ++y) {
    for (int x = 0; x < canvas.width; ++x) {
      const double d = std::hypot(x + 0.5 - canvas.centre_x(), y + 0.5 - canvas.centre_y());
      r[static_cast<std::size_t>(y) * static_cast<std::size_t>(canvas.width) +
        static_cast<std::size_t>(x)] = static_cast<std::uint16_t>(std::min(d * 16, 65535.0));
    }
    // Outward from the middle column the radius never shrinks, whatever the rounding: the
    // iris finds its edges in a row by bisection.
    std::uint16_t* row =
        r.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(canvas.width);
    const int mid = canvas.width / 2;
    for (int x = mid + 1; x < canvas.width; ++x) row[x] = std::max(row[x], row[x - 1]);
    for (int x = mid - 2; x >= 0; --x) row[x] = std::max(row[x], row[x + 1]);
  }
  return r;
}

// The per-frame heart of a sunburst: two ray weights from each pixel's angle,
// then the ground mixed toward both ray colours. Built for AVX2 too, chosen at run time.
__attribute__((target_clones("avx2", "default"))) void mix_rays(
    const std::uint16_t* __restrict ang, const std::uint8_t* __restrict g,
    const std::uint8_t* __restrict ra, const std::uint8_t* __restrict rb,
    std::uint8_t* __restrict d, std::size_t pixels, std::uint16_t phase, int a_thr, int b_thr,
    int gain) {
  for (std::size_t i = 0; i < pixels; ++i) {
    const int t16 = static_cast<std::uint16_t>(ang[i] + phase);
    const int tri = t16 < 32768 ? 32768 - t16 : t16 - 32768;
    const int wa = std::clamp(((tri - a_thr) * gain) >> 12, 0, 256);
    const int wb = std::clamp((((32768 - tri) - b_thr) * gain) >> 12, 0, 256);
    for (std::size_t c = 0; c < 4; ++c) {
      const int base = g[i * 4 + c];
      const int v = base * 256 + (ra[i * 4 + c] - base) * wa + (rb[i * 4 + c] - base) * wb;
      d[i * 4 + c] = static_cast<std::uint8_t>(v >> 8);
    }
  }
}

// A sunburst: a radial ground and two ray colours alternating around the centre.
struct RayStyle {
  int periods;                      // ray pairs around the circle
  double turns_per_s;               // ray periods per second
  Rgbf centre, middle, edge;        // ground gradient
  Rgbf ray_a, ray_b;                // the two ray colours at full strength
  double ray_a_width, ray_b_width;  // fraction of a period each ray covers
  double ray_a_strength, ray_b_strength;
  Rgbf glow;  // soft light behind the subject
};

class RayBackdrop final : public Backdrop {
 public:
  RayBackdrop(const RayStyle& style, Canvas canvas) : style_(style), canvas_(canvas) {
    const std::size_t pixels = canvas.pixels();
    radius16_ = radius_map(canvas);
    ground_.assign(pixels * 4, 0);
    ray_a_.assign(pixels * 4, 0);
    ray_b_.assign(pixels * 4, 0);
    angle_.assign(pixels, 0);
    const double max_r = std::hypot(canvas.centre_x(), canvas.centre_y() + 40);
    for (int y = 0; y < canvas.height; ++y) {
      for (int x = 0; x < canvas.width; ++x) {
        const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(canvas.width) +
                              static_cast<std::size_t>(x);
        const double dx = x + 0.5 - canvas.centre_x();
        const double dy = y + 0.5 - canvas.centre_y();
        const double rn = std::hypot(dx, dy) / max_r;
        Rgbf g = rn < 0.45 ? mix(style.centre, style.middle, smoothstep(0.0, 0.45, rn))
                           : mix(style.middle, style.edge, smoothstep(0.45, 1.05, rn));
        g = mix(g, style.glow, 0.55 * (1 - smoothstep(0.0, 0.42, rn)));
        // Rays grow out of the glow and fade a little toward the corners.
        const double fade = smoothstep(0.06, 0.38, rn) * (1 - 0.25 * smoothstep(0.8, 1.2, rn));
        put(ground_, i, g);
        put(ray_a_, i, mix(g, style.ray_a, fade * style.ray_a_strength));
        put(ray_b_, i, mix(g, style.ray_b, fade * style.ray_b_strength));
        double turn = std::atan2(dy, dx) / (2 * std::numbers::pi) * style.periods;
        turn -= std::floor(turn);
        angle_[i] = static_cast<std::uint16_t>(std::lround(turn * 65536.0) & 0xffff);
      }
    }
  }

  void draw(double t, FrameView frame, RowCover cover) const override {
    const double turns = ray_turns(t, style_.turns_per_s);
    const auto phase = static_cast<std::uint16_t>(
        static_cast<std::int64_t>(std::llround((turns - std::floor(turns)) * 65536.0)) & 0xffff);
    // tri runs 0..32768 across a period: 32768 on ray A's axis, 0 on ray B's.
    constexpr int kSoft = 2600;  // soft edge, in period units of 1/65536
    const int a_thr = 32768 - static_cast<int>(style_.ray_a_width * 32768);
    const int b_thr = 32768 - static_cast<int>(style_.ray_b_width * 32768);
    const int gain = 256 * 4096 / kSoft;

    if (frame.rgba.size() < canvas_.pixels() * 4) return;
    const Iris iris(t, canvas_, radius16_);
    each_open_run(canvas_, cover, iris, frame, [&](std::size_t first, std::size_t count) {
      mix_rays(angle_.data() + first, ground_.data() + first * 4, ray_a_.data() + first * 4,
               ray_b_.data() + first * 4, frame.rgba.data() + first * 4, count, phase, a_thr, b_thr,
               gain);
    });
  }

 private:
  RayStyle style_;
  Canvas canvas_;
  std::vector<std::uint16_t> radius16_;
  std::vector<std::uint16_t> angle_;
  std::vector<std::uint8_t> ground_, ray_a_, ray_b_;
};

// A synthwave horizon: violet sky, a striped sun, a perspective grid rolling forward.
class NeonBackdrop final : public Backdrop {
 public:
  static constexpr double kSunR = 330;
  static constexpr double kDepth = 260;  // camera height over the grid, in row units
  static constexpr double kCellsPerSecond = 1.6;

  explicit NeonBackdrop(Canvas canvas)
      : canvas_(canvas),
        // The horizon sits at the same share of the height in every format; the sun on it.
        horizon_(static_cast<int>(std::lround(canvas.height * 700.0 / 1080.0))),
        sun_x_(canvas.centre_x()),
        sun_y_(horizon_ - 140.0) {
    const int width = canvas.width;
    const int height = canvas.height;
    const double centre_x = canvas.centre_x();
    radius16_ = radius_map(canvas);
    base_.assign(canvas.pixels() * 4, 0);
    sky_.assign(canvas.pixels() * 4, 0);
    const Rgbf sky_top = hex(0x0c0418), sky_low = hex(0x3b0f63), haze = hex(0xff2fa8);
    const Rgbf sun_top = hex(0xffd23f), sun_low = hex(0xff2e97);
    const Rgbf ground_far = hex(0x2a0845), ground_near = hex(0x0b0214);
    const Rgbf magenta = hex(0xff2bd6);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                              static_cast<std::size_t>(x);
        Rgbf c;
        if (y < horizon_) {
          const double v = static_cast<double>(y) / horizon_;
          c = mix(sky_top, sky_low, v * v);
          c = mix(c, haze, 0.55 * smoothstep(0.72, 1.0, v));
          // A few fixed stars high up.
          const std::uint32_t h =
              static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u;
          if (v < 0.55 && (h % 2903u) == 0) c = mix(c, hex(0xffffff), 0.8 * (1 - v));
          put(sky_, i, c);
          const double dr = std::hypot(x + 0.5 - sun_x_, y + 0.5 - sun_y_);
          const double glow = std::exp(-std::max(dr - kSunR, 0.0) / 90.0);
          c = mix(c, sun_low, 0.45 * glow);
          if (dr < kSunR + 1) {
            const double edge = std::clamp(kSunR + 0.5 - dr, 0.0, 1.0);
            const double sv = std::clamp((y - (sun_y_ - kSunR)) / (2 * kSunR), 0.0, 1.0);
            c = mix(c, mix(sun_top, sun_low, sv), edge);
          }
        } else {
          const double dy = y + 0.5 - horizon_;
          const double v = dy / (height - horizon_);
          c = mix(ground_far, ground_near, std::sqrt(v));
          // Lines running toward the vanishing point stay put as the grid rolls.
          const double world_x = (x + 0.5 - centre_x) / dy * kDepth / 120.0;
          const double dist = std::abs(world_x - std::round(world_x));
          const double px_per_unit = dy / kDepth * 120.0;
          const double line = std::clamp(1.6 - dist * px_per_unit, 0.0, 1.0);
          const double glow = std::exp(-dist * px_per_unit / 5.0) * 0.35;
          c = mix(c, magenta, std::min(1.0, (line + glow) * (0.35 + 0.65 * std::sqrt(v))));
          // Haze over the horizon.
          c = mix(c, haze, 0.5 * std::exp(-dy / 28.0));
        }
        put(base_, i, c);
        if (y >= horizon_) put(sky_, i, c);
      }
    }
    // The bright seam of the horizon.
    for (int y = horizon_ - 2; y <= horizon_ + 1; ++y) {
      for (int x = 0; x < width; ++x) {
        const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                              static_cast<std::size_t>(x);
        put(base_, i, hex(0xffc2f0));
        put(sky_, i, hex(0xffc2f0));
      }
    }
  }

  void draw(double t, FrameView frame, RowCover cover) const override {
    if (frame.rgba.size() < canvas_.pixels() * 4) return;
    const auto width = static_cast<std::size_t>(canvas_.width);
    const int height = canvas_.height;
    const Rgbf cyan = hex(0x33f0ff);
    std::array<std::uint8_t, 4> line_colour{};
    line_colour[0] = static_cast<std::uint8_t>(cyan.r * 255);
    line_colour[1] = static_cast<std::uint8_t>(cyan.g * 255);
    line_colour[2] = static_cast<std::uint8_t>(cyan.b * 255);
    line_colour[3] = 255;
    const double scroll = ray_turns(t, kCellsPerSecond);
    const Iris iris(t, canvas_, radius16_);
    for (int y = 0; y < height; ++y) {
      const std::size_t row = static_cast<std::size_t>(y) * width * 4;
      const std::uint8_t* __restrict b = base_.data() + row;
      const std::uint8_t* __restrict s = sky_.data() + row;
      std::uint8_t* __restrict d = frame.rgba.data() + row;
      int w_line = 0;  // 0..256, toward the cyan cross line
      int w_cut = 0;   // 0..256, toward the sky (a gap in the sun)
      if (y > horizon_ + 1) {
        const double dy = y + 0.5 - horizon_;
        const double z = kDepth / dy;          // distance in grid cells
        const double dz = kDepth / (dy * dy);  // cells per row
        const double u = z + scroll;
        const double dist = std::abs(u - std::round(u)) / dz;  // rows to the nearest line
        const double near = std::min(1.0, 3.0 / z);
        w_line = static_cast<int>(256 * std::clamp((1.7 - dist) * near, 0.0, 1.0) +
                                  256 * 0.3 * std::exp(-dist / 4) * near);
        w_line = std::min(w_line, 256);
      } else if (y < horizon_ - 2 && y > sun_y_ - kSunR * 0.1) {
        // Gaps in the lower sun widen toward the horizon and drift down.
        const double v = (y - (sun_y_ - kSunR * 0.1)) / (horizon_ - (sun_y_ - kSunR * 0.1));
        const double band = (y - sun_y_) / 38.0 - t * 0.7;
        const double frac = band - std::floor(band);
        const double gap = 0.08 + 0.5 * v;
        w_cut = static_cast<int>(256 * std::clamp((gap - frac) * 12.0, 0.0, 1.0));
      }
      auto paint = [&](std::size_t from, std::size_t to) {
        if (w_line > 0) {
          for (std::size_t i = from * 4; i < to * 4; ++i) {
            const int base = b[i];
            d[i] =
                static_cast<std::uint8_t>((base * 256 + (line_colour[i & 3] - base) * w_line) >> 8);
          }
        } else if (w_cut > 0) {
          for (std::size_t i = from * 4; i < to * 4; ++i) {
            const int base = b[i];
            d[i] = static_cast<std::uint8_t>((base * 256 + (s[i] - base) * w_cut) >> 8);
          }
        } else {
          std::copy(b + from * 4, b + to * 4, d + from * 4);
        }
      };
      const auto [first, last] = cover.size() == static_cast<std::size_t>(height)
                                     ? cover[static_cast<std::size_t>(y)]
                                     : std::pair{0, 0};
      const Iris::Row lit = iris.row(y);
      paint_around(lit, first, last, paint);
      if (iris.active()) iris.shade(frame, y, lit);
    }
  }

 private:
  Canvas canvas_;
  int horizon_;
  double sun_x_;
  double sun_y_;
  std::vector<std::uint16_t> radius16_;
  std::vector<std::uint8_t> base_, sky_;
};

RayStyle classic_style() {
  RayStyle s{};
  s.periods = 12;
  s.turns_per_s = 0.35;
  s.centre = hex(0x4aa8ff);
  s.middle = hex(0x1f63c4);
  s.edge = hex(0x0a2460);
  s.ray_a = hex(0xffcb05);
  s.ray_b = hex(0x7cc4ff);
  s.ray_a_width = 0.34;
  s.ray_b_width = 0.22;
  s.ray_a_strength = 0.78;
  s.ray_b_strength = 0.35;
  s.glow = hex(0xd8f0ff);
  return s;
}

RayStyle gold_style() {
  RayStyle s{};
  s.periods = 10;
  s.turns_per_s = -0.3;
  s.centre = hex(0x8a4b0c);
  s.middle = hex(0x4a2607);
  s.edge = hex(0x1e0f03);
  s.ray_a = hex(0xf7b90c);
  s.ray_b = hex(0xb3121f);
  s.ray_a_width = 0.3;
  s.ray_b_width = 0.3;
  s.ray_a_strength = 0.8;
  s.ray_b_strength = 0.85;
  s.glow = hex(0xffd98a);
  return s;
}

}  // namespace

double ray_turns(double t, double turns_per_second) {
  // Speed doubles over the last second before the flash, then settles to 1.5x.
  auto speed = [](double x) {
    if (x < kReveal) return 1.0 + 2.0 * smoothstep(kReveal - 1.2, kReveal, x);
    return 1.5 + 1.5 * (1 - smoothstep(kReveal, kReveal + 0.6, x));
  };
  // Integrated in fixed small steps so every frame gets the same answer.
  constexpr double kStep = 1.0 / 600;
  double turns = 0;
  double x = 0;
  for (; x + kStep <= t; x += kStep) turns += speed(x + kStep / 2) * kStep;
  turns += speed((x + t) / 2) * (t - x);
  return turns * turns_per_second;
}

std::unique_ptr<const Backdrop> make_backdrop(render::Theme theme, render::VideoFormat format) {
  const Canvas canvas = canvas_of(format);
  switch (theme) {
    case render::Theme::gold:
      return std::make_unique<RayBackdrop>(gold_style(), canvas);
    case render::Theme::neon:
      return std::make_unique<NeonBackdrop>(canvas);
    case render::Theme::classic:
    default:
      return std::make_unique<RayBackdrop>(classic_style(), canvas);
  }
}

std::shared_ptr<const Backdrop> backdrop_for(render::Theme theme, render::VideoFormat format) {
  static std::mutex mutex;
  // Built on first use only: a service asked for one format never holds the others.
  static std::array<std::array<std::shared_ptr<const Backdrop>, 3>, 3> cache;
  auto slot = static_cast<std::size_t>(theme);
  if (slot >= cache.size()) slot = 0;
  auto shape = static_cast<std::size_t>(format);
  if (shape >= cache[slot].size()) shape = 0;
  std::lock_guard lock(mutex);
  auto& entry = cache[slot][shape];
  if (!entry)
    entry =
        make_backdrop(static_cast<render::Theme>(slot), static_cast<render::VideoFormat>(shape));
  return entry;
}

}  // namespace morlix::reveal
