/*
 * Checks the sprite drawing routines against hand-worked results and against a plain
 * reimplementation. Helpers build premultiplied RGBA sprites (solid, disc, ragged,
 * one_colour_inside) and a Canvas that wraps a byte buffer as a FrameView. Most tests draw one
 * sprite twice, once as built and once after find_spans or without opaque_colour, and require
 * byte-identical canvases. blend_scaled is compared pixel by pixel with reference_scaled, an
 * integer bilinear sum, across scales, opacities and clip rectangles. The cover tests draw on a
 * black and a white canvas and require the columns reported by covered_columns or
 * ScaledBlend::cover to come out equal on both.
 */
#include "sprite.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace morlix::reveal {
namespace {

// Leaves every member after the size empty and pushes w*h premultiplied pixels into px; for
// example, r=200 with a=128 stores 200*128/255 = 100 in the red byte.
Sprite solid(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  Sprite s{w, h, {}, {}, {}, {}};
  for (int i = 0; i < w * h; ++i) {
    // premultiplied
    s.px.push_back(static_cast<std::uint8_t>(r * a / 255));
    s.px.push_back(static_cast<std::uint8_t>(g * a / 255));
    s.px.push_back(static_cast<std::uint8_t>(b * a / 255));
    s.px.push_back(a);
  }
  return s;
}

// An opaque test frame: every byte starts at grey, then each alpha byte is raised to 255.
struct Canvas {
  int w, h;
  std::vector<std::uint8_t> px;
  Canvas(int width, int height, std::uint8_t grey)
      : w(width), h(height), px(static_cast<std::size_t>(width * height * 4), grey) {
    for (std::size_t i = 3; i < px.size(); i += 4) px[i] = 255;
  }
  FrameView view() { return {px, w, h}; }
  // Pointer to the RGBA bytes of pixel (x, y), with no bounds check, so callers must stay inside w
  // by h.
  const std::uint8_t* at(int x, int y) const {
    return &px[static_cast<std::size_t>((y * w + x) * 4)];
  }
};

// inside counts the frame pixels the 4x3 red sprite still covers after clipping: at (-2, 0) two of
// four columns remain, 2*3 = 6; at (6, 4) only a 2x2 corner remains, 4.
struct PlaceCase {
  const char* label;
  int x, y;
  int inside;  // pixels expected to turn red
};

class BlendOverTest : public ::testing::TestWithParam<PlaceCase> {};

// Sprites partly or wholly off the frame are clipped, never written outside it.
TEST_P(BlendOverTest, ClipsToTheFrame) {
  // The canvas starts black, so a red byte of 255 can only come from the sprite.
  Canvas c(8, 6, 0);
  blend_over(c.view(), solid(4, 3, 255, 0, 0, 255), GetParam().x, GetParam().y);
  int red = 0;
  for (int y = 0; y < c.h; ++y)
    for (int x = 0; x < c.w; ++x) red += c.at(x, y)[0] == 255 ? 1 : 0;
  EXPECT_EQ(red, GetParam().inside);
}

INSTANTIATE_TEST_SUITE_P(Positions, BlendOverTest,
                         ::testing::Values(PlaceCase{"inside", 1, 1, 12},
                                           PlaceCase{"left_edge", -2, 0, 6},
                                           PlaceCase{"bottom_right", 6, 4, 4},
                                           PlaceCase{"far_off", 20, 20, 0},
                                           PlaceCase{"negative_far", -10, -10, 0}),
                         [](const auto& p) { return std::string(p.param.label); });

TEST(BlendOver, MixesByAlphaAndOpacity) {
  Canvas c(2, 1, 100);
  blend_over(c.view(), solid(1, 1, 200, 200, 200, 128), 0, 0);
  // 200*128/255 + 100*(127/255) = 100 + 50
  EXPECT_NEAR(c.at(0, 0)[0], 150, 1);
  // The pixel beside the 1x1 sprite must be untouched.
  EXPECT_EQ(c.at(1, 0)[0], 100);
  Canvas d(1, 1, 0);
  // The fifth argument is an opacity: opaque white at 51 over black gives about 51, and the opaque
  // canvas keeps alpha 255.
  blend_over(d.view(), solid(1, 1, 255, 255, 255, 255), 0, 0, 51);
  EXPECT_NEAR(d.at(0, 0)[0], 51, 1);
  EXPECT_EQ(d.at(0, 0)[3], 255);
}

// Skipping each row's clear margins must not change a single pixel, wherever it lands.
TEST(BlendOver, RowSpansChangeNothing) {
  Sprite s = solid(6, 5, 30, 60, 90, 200);
  // Clears each row outside the band x in [y, y+2], so row 2 keeps columns 2..4 and its span is
  // the half-open pair {2, 5}.
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x)
      if (x < y || x > y + 2)
        std::fill_n(&s.px[static_cast<std::size_t>((y * 6 + x) * 4)], 4, std::uint8_t{0});
  // Only the copy gets spans; s keeps the empty ones solid gave it, so the two draws compare
  // drawing with and without spans.
  Sprite spanned = s;
  find_spans(spanned);
  ASSERT_EQ(spanned.spans.size(), 5u);
  EXPECT_EQ(spanned.spans[2], (std::pair<int, int>{2, 5}));
  // Offsets hang the sprite off the left, top and right of the 10x8 canvas, so clipping and span
  // skipping are exercised together.
  for (auto [x, y] : {std::pair{0, 0}, std::pair{-3, 1}, std::pair{5, -2}, std::pair{7, 3}}) {
    Canvas a(10, 8, 120), b(10, 8, 120);
    blend_over(a.view(), s, x, y);
    blend_over(b.view(), spanned, x, y);
    EXPECT_EQ(a.px, b.px) << x << "," << y;
  }
}

TEST(Stack, LaysTheTopOverTheDimmedBottom) {
  const Sprite under = solid(2, 2, 255, 255, 255, 255);
  const Sprite over = solid(2, 2, 0, 0, 0, 0);
  // A fully clear top leaves the white bottom dimmed to about 128 in colour and alpha; an opaque
  // black top with the bottom at 255 hides it entirely.
  const Sprite out = stack(under, 128, over);
  EXPECT_NEAR(out.px[0], 128, 1);
  EXPECT_NEAR(out.px[3], 128, 1);
  const Sprite covered = stack(under, 255, solid(2, 2, 0, 0, 0, 255));
  EXPECT_EQ(covered.px[0], 0);
  EXPECT_EQ(covered.px[3], 255);
}

TEST(BlendScaled, AtScaleOneMatchesAPlainBlend) {
  const Sprite s = solid(5, 4, 10, 200, 30, 255);
  Canvas a(12, 10, 50), b(12, 10, 50);
  blend_over(a.view(), s, 3, 2);
  // blend_scaled takes the sprite's centre: 3 + 5/2 and 2 + 4/2 put the 5x4 sprite's top-left at
  // (3, 2), where blend_over drew it.
  blend_scaled(b.view(), s, 3 + 2.5, 2 + 2.0, 1.0);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 12; ++x)
      for (int ch = 0; ch < 4; ++ch)
        ASSERT_NEAR(a.at(x, y)[ch], b.at(x, y)[ch], 1) << x << "," << y;
}

// Skipping clear margins while resampling must not change a single pixel either.
TEST(BlendScaled, RowSpansChangeNothing) {
  Sprite s = solid(9, 7, 200, 100, 50, 255);
  // Keeps a diamond of Manhattan radius 3 around (4, 3), so each row has a different run and the
  // corners are clear.
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 9; ++x)
      if (std::abs(x - 4) + std::abs(y - 3) > 3)
        std::fill_n(&s.px[static_cast<std::size_t>((y * 9 + x) * 4)], 4, std::uint8_t{0});
  Sprite spanned = s;
  find_spans(spanned);
  // Scales below, at and above 1, with a fractional centre, so resampled rows start between
  // pixels.
  for (double scale : {0.6, 1.0, 1.7, 3.2}) {
    Canvas a(30, 24, 60), b(30, 24, 60);
    blend_scaled(a.view(), s, 14.3, 11.6, scale);
    blend_scaled(b.view(), spanned, 14.3, 11.6, scale);
    EXPECT_EQ(a.px, b.px) << scale;
  }
}

TEST(BlendScaled, DoublesTheCoveredArea) {
  const Sprite s = solid(4, 4, 255, 255, 255, 255);
  Canvas c(40, 40, 0);
  blend_scaled(c.view(), s, 20, 20, 2.0);
  int lit = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) lit += c.at(x, y)[0] > 127 ? 1 : 0;
  // A 4x4 square at scale 2 covers 8x8 = 64 pixels; the tolerance absorbs the bilinear rim, whose
  // pixels may fall on either side of 127.
  EXPECT_NEAR(lit, 64, 8);
  // Hanging off every edge must stay inside the frame.
  blend_scaled(c.view(), s, 0, 0, 30.0);
  blend_scaled(c.view(), s, 40, 40, 0.01);
}

// A round sprite: opaque inside, a soft rim, clear corners.
Sprite disc(int size) {
  Sprite s = solid(size, size, 40, 90, 160, 255);
  const double c = size / 2.0;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      // Alpha falls from 1 to 0 between radius c-2 and c-1, giving a one-pixel soft rim and clear
      // corners; since px is premultiplied, all four channels are scaled by it.
      const double r = std::hypot(x + 0.5 - c, y + 0.5 - c);
      const double a = std::clamp(c - 1 - r, 0.0, 1.0);
      std::uint8_t* p = &s.px[static_cast<std::size_t>((y * size + x) * 4)];
      for (int ch = 0; ch < 4; ++ch) p[ch] = static_cast<std::uint8_t>(std::lround(p[ch] * a));
    }
  find_spans(s);
  return s;
}

// What a draw reports as covered it paints fully, whatever was beneath; and it covers the
// opaque middle, not nothing.
void expect_cover_hidden(const std::vector<std::pair<int, int>>& cover, const Canvas& black,
                         const Canvas& white, int min_covered) {
  // cover[y] is a half-open column range; a pixel painted identically over black and over white
  // keeps nothing of the background, and covered counts how many such pixels were reported.
  int covered = 0;
  for (int y = 0; y < black.h; ++y) {
    const auto [first, last] = cover[static_cast<std::size_t>(y)];
    for (int x = first; x < last; ++x, ++covered)
      for (int ch = 0; ch < 4; ++ch)
        ASSERT_EQ(black.at(x, y)[ch], white.at(x, y)[ch]) << x << "," << y;
  }
  EXPECT_GE(covered, min_covered);
}

TEST(Cover, RestingSpriteHidesWhatItReports) {
  const Sprite s = disc(20);
  for (auto [x, y] : {std::pair{5, 4}, std::pair{-7, 3}, std::pair{22, 20}}) {
    Canvas black(32, 30, 0), white(32, 30, 255);
    std::vector<std::pair<int, int>> cover(30);
    // One cover entry per canvas row; the canvas width, 32, is passed alongside the draw position.
    covered_columns(s, x, y, 32, cover);
    blend_over(black.view(), s, x, y);
    blend_over(white.view(), s, x, y);
    expect_cover_hidden(cover, black, white, 20);
  }
}

TEST(Cover, ScaledSpriteHidesWhatItReports) {
  const Sprite s = disc(20);
  for (double scale : {0.4, 0.97, 1.04, 2.6}) {
    Canvas black(64, 60, 0), white(64, 60, 255);
    std::vector<std::pair<int, int>> cover(60);
    const ScaledBlend blend(64, 60, s, 30.3, 28.7, scale);
    blend.cover(cover);
    blend.draw(black.view());
    blend.draw(white.view());
    // The minimum grows with the drawn area, 40 * scale squared: at scale 0.4 that is 6 pixels, at
    // 2.6 it is 270.
    expect_cover_hidden(cover, black, white, static_cast<int>(40 * scale * scale));
  }
}

// A ragged figure: an opaque middle, soft noisy rims, rows of different widths and a clear
// row across it, so rows resampled once and reused must forget what the last row held.
Sprite ragged(int w, int h) {
  Sprite s{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w * h * 4), 0), {}, {}, {}};
  std::uint32_t seed = 12345;
  // A fixed-seed linear congruential generator, so the sprite is identical every run; the shift
  // drops the weak low bits.
  auto noise = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  for (int y = 0; y < h; ++y) {
    // The middle row stays fully clear.
    if (y == h / 2) continue;
    // Each row starts 0..4 columns in and ends 0..5 columns short of the right edge, so row widths
    // vary.
    const int from = static_cast<int>(noise() % 5), to = w - static_cast<int>(noise() % 6);
    for (int x = from; x < to; ++x) {
      const bool inner = x > from + 2 && x < to - 3 && y > 1 && y < h - 2;
      // Inner texels are opaque; rim texels get alpha 1..255 and colour bytes no greater than
      // alpha, as premultiplied colour requires.
      const auto a = static_cast<std::uint32_t>(inner ? 255 : 1 + noise() % 255);
      std::uint8_t* p = &s.px[static_cast<std::size_t>((y * w + x) * 4)];
      for (int ch = 0; ch < 3; ++ch) p[ch] = static_cast<std::uint8_t>(noise() % (a + 1));
      p[3] = static_cast<std::uint8_t>(a);
    }
  }
  find_spans(s);
  return s;
}

// The plain bilinear sum of texel x row weight x column weight, rounded once, then "over".
void reference_scaled(Canvas& c, const Sprite& s, double cx, double cy, double scale,
                      std::uint32_t op, Clip clip) {
  // The sprite's top-left in frame coordinates, since cx and cy give its centre.
  const double left = cx - s.width * scale / 2, top = cy - s.height * scale / 2;
  const double inv = 1.0 / scale;
  const int x0 = std::max({0, clip.x0, static_cast<int>(std::floor(left))});
  const int y0 = std::max({0, clip.y0, static_cast<int>(std::floor(top))});
  const int x1 = std::min({c.w, clip.x1, static_cast<int>(std::ceil(left + s.width * scale))});
  const int y1 = std::min({c.h, clip.y1, static_cast<int>(std::ceil(top + s.height * scale))});
  // Texels outside the sprite read as 0, so the rim fades to clear instead of wrapping or reading
  // out of bounds.
  auto texel = [&](int x, int y, int ch) -> std::uint32_t {
    if (x < 0 || y < 0 || x >= s.width || y >= s.height) return 0;
    return s.px[static_cast<std::size_t>((y * s.width + x) * 4 + ch)];
  };
  // Rounds v/255 to nearest: 128*255 = 32640 gives (32768 + 128) >> 8 = 128.
  auto div255 = [](std::uint32_t v) { return (v + 128 + ((v + 128) >> 8)) >> 8; };
  for (int y = y0; y < y1; ++y) {
    // Maps the pixel centre back into texel space, where texel centres sit at integers: at scale 2
    // with top 0, pixel 5 gives fy = 5.5/2 - 0.5 = 2.25, so wy = 64 and rows 2 and 3 weigh 192 and
    // 64.
    const double fy = (y + 0.5 - top) * inv - 0.5;
    const int sy = static_cast<int>(std::floor(fy));
    const auto wy = static_cast<std::uint32_t>((fy - sy) * 256.0);
    for (int x = x0; x < x1; ++x) {
      const double fx = (x + 0.5 - left) * inv - 0.5;
      const int sx = static_cast<int>(std::floor(fx));
      const auto wx = static_cast<std::uint32_t>((fx - sx) * 256.0);
      std::uint32_t px[4];
      for (int ch = 0; ch < 4; ++ch) {
        // Each product of two weights is at most 256*256, so four 255-valued terms fit in 32 bits;
        // adding 1 << 15 rounds the single shift by 16.
        const std::uint32_t sum =
            texel(sx, sy, ch) * (256 - wx) * (256 - wy) + texel(sx + 1, sy, ch) * wx * (256 - wy) +
            texel(sx, sy + 1, ch) * (256 - wx) * wy + texel(sx + 1, sy + 1, ch) * wx * wy;
        px[ch] = (sum + (1u << 15)) >> 16;
      }
      std::uint8_t* d = &c.px[static_cast<std::size_t>((y * c.w + x) * 4)];
      // Source-over for premultiplied colour: the destination keeps 255 minus the scaled source
      // alpha, each term rounded by div255, and the sum is capped at 255.
      const std::uint32_t keep = 255 - div255(px[3] * op);
      for (int ch = 0; ch < 4; ++ch) {
        d[ch] = static_cast<std::uint8_t>(
            std::min<std::uint32_t>(255, div255(px[ch] * op) + div255(d[ch] * keep)));
      }
    }
  }
}

struct ScaledCase {
  double cx, cy, scale;
  std::uint8_t opacity;
  Clip clip;
};

// However the drawing is sped up (rows resampled once and reused, opaque runs written
// straight in, clear margins skipped), each pixel is the plain bilinear blend.
TEST(BlendScaled, EveryPixelIsThePlainBilinearBlend) {
  const Sprite s = ragged(23, 17);
  // Scales close to 1 (0.97, 1.04) and far from it, centres that push the sprite off the top-left
  // and bottom-right, partial opacities, and a clip of {8, 6, 31, 22} with and without opacity.
  const ScaledCase cases[] = {
      {20.3, 15.7, 1.0, 255, {}},
      {20.3, 15.7, 1.04, 255, {}},
      {19.8, 16.2, 0.97, 255, {}},
      {20.0, 15.0, 0.37, 255, {}},
      {21.6, 14.4, 1.63, 255, {}},
      {18.1, 15.9, 2.9, 255, {}},
      {2.4, 3.3, 1.3, 255, {}},
      {39.2, 29.5, 1.8, 255, {}},
      {20.3, 15.7, 1.2, 140, {}},
      {20.3, 15.7, 2.2, 255, {8, 6, 31, 22}},
      {20.3, 15.7, 2.2, 90, {8, 6, 31, 22}},
  };
  for (const ScaledCase& k : cases) {
    Canvas got(41, 31, 70), want(41, 31, 70);
    // A varied pattern in every channel, so any pixel the draw skips or writes wrongly differs
    // from the reference.
    for (std::size_t i = 0; i < got.px.size(); ++i) {
      got.px[i] = want.px[i] = static_cast<std::uint8_t>(i * 37 % 251);
    }
    blend_scaled(got.view(), s, k.cx, k.cy, k.scale, k.opacity, k.clip);
    reference_scaled(want, s, k.cx, k.cy, k.scale, k.opacity, k.clip);
    for (int y = 0; y < got.h; ++y)
      for (int x = 0; x < got.w; ++x)
        for (int ch = 0; ch < 4; ++ch)
          ASSERT_EQ(got.at(x, y)[ch], want.at(x, y)[ch])
              << "scale " << k.scale << " opacity " << int{k.opacity} << " at " << x << "," << y;
  }
}

// A silhouette-like sprite: one opaque colour inside, a soft coloured rim.
Sprite one_colour_inside(int w, int h) {
  Sprite s = ragged(w, h);
  // Opaque texels become black while rim texels keep their noise, giving one opaque colour.
  for (std::size_t i = 0; i < s.px.size(); i += 4) {
    if (s.px[i + 3] == 255) std::fill_n(&s.px[i], 3, std::uint8_t{0});
  }
  // Spans are found again because the colours changed after ragged had found them.
  find_spans(s);
  return s;
}

TEST(FindSpans, KnowsWhenAllOpaqueTexelsShareOneColour) {
  // Takes the sprite by value so find_spans runs on a copy.
  auto spanned = [](Sprite s) {
    find_spans(s);
    return s;
  };
  EXPECT_TRUE(one_colour_inside(23, 17).opaque_colour.has_value());
  EXPECT_EQ(spanned(solid(3, 2, 10, 20, 30, 255)).opaque_colour,
            (std::array<std::uint8_t, 4>{10, 20, 30, 255}));
  EXPECT_FALSE(ragged(23, 17).opaque_colour.has_value());  // noisy colours inside
  EXPECT_FALSE(spanned(solid(3, 2, 10, 20, 30, 254)).opaque_colour.has_value());  // none opaque
  Sprite odd = one_colour_inside(23, 17);
  // Texel (11, 5) lies in the opaque interior of the 23-wide sprite; setting its red byte to 1
  // breaks the single colour.
  odd.px[(5 * 23 + 11) * 4] = 1;  // one opaque texel of another colour
  EXPECT_FALSE(spanned(odd).opaque_colour.has_value());
}

// Filling the opaque runs of a one-colour sprite draws exactly what copying and resampling
// them draws.
TEST(OpaqueColour, FillingDrawsWhatCopyingDraws) {
  const Sprite filled = one_colour_inside(23, 17);
  Sprite copied = filled;
  // Dropping opaque_colour while keeping the spans makes the second sprite take the copying and
  // resampling path.
  copied.opaque_colour.reset();
  auto noisy = [] {
    Canvas c(41, 31, 0);
    for (std::size_t i = 0; i < c.px.size(); ++i) c.px[i] = static_cast<std::uint8_t>(i * 29 % 253);
    return c;
  };
  for (const auto& [x, y] : {std::pair{3, 4}, std::pair{-5, 20}, std::pair{30, -2}}) {
    Canvas a = noisy(), b = noisy();
    blend_over(a.view(), filled, x, y);
    blend_over(b.view(), copied, x, y);
    ASSERT_EQ(a.px, b.px) << x << "," << y;
  }
  for (const double scale : {0.45, 0.98, 1.04, 1.7}) {
    Canvas a = noisy(), b = noisy();
    blend_scaled(a.view(), filled, 20.4, 15.3, scale);
    blend_scaled(b.view(), copied, 20.4, 15.3, scale);
    ASSERT_EQ(a.px, b.px) << scale;
  }
}

TEST(FlashWhite, FullAmountIsWhiteAndZeroLeavesTheFrame) {
  Canvas c(3, 1, 40);
  // Amount 0 leaves the grey 40; amount 255 turns the pixel's channels to 255.
  flash_white(c.view(), 0);
  EXPECT_EQ(c.at(0, 0)[0], 40);
  flash_white(c.view(), 255);
  EXPECT_EQ(c.at(2, 0)[1], 255);
}

}  // namespace
}  // namespace morlix::reveal
