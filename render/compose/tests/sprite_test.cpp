#include "sprite.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace morlix::reveal {
namespace {

Sprite solid(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  Sprite s{w, h, {}, {}, {}};
  for (int i = 0; i < w * h; ++i) {
    // premultiplied
    s.px.push_back(static_cast<std::uint8_t>(r * a / 255));
    s.px.push_back(static_cast<std::uint8_t>(g * a / 255));
    s.px.push_back(static_cast<std::uint8_t>(b * a / 255));
    s.px.push_back(a);
  }
  return s;
}

struct Canvas {
  int w, h;
  std::vector<std::uint8_t> px;
  Canvas(int width, int height, std::uint8_t grey)
      : w(width), h(height), px(static_cast<std::size_t>(width * height * 4), grey) {
    for (std::size_t i = 3; i < px.size(); i += 4) px[i] = 255;
  }
  FrameView view() { return {px, w, h}; }
  const std::uint8_t* at(int x, int y) const {
    return &px[static_cast<std::size_t>((y * w + x) * 4)];
  }
};

struct PlaceCase {
  const char* label;
  int x, y;
  int inside;  // pixels expected to turn red
};

class BlendOverTest : public ::testing::TestWithParam<PlaceCase> {};

// Sprites partly or wholly off the frame are clipped, never written outside it.
TEST_P(BlendOverTest, ClipsToTheFrame) {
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
  EXPECT_EQ(c.at(1, 0)[0], 100);
  Canvas d(1, 1, 0);
  blend_over(d.view(), solid(1, 1, 255, 255, 255, 255), 0, 0, 51);
  EXPECT_NEAR(d.at(0, 0)[0], 51, 1);
  EXPECT_EQ(d.at(0, 0)[3], 255);
}

// Skipping each row's clear margins must not change a single pixel, wherever it lands.
TEST(BlendOver, RowSpansChangeNothing) {
  Sprite s = solid(6, 5, 30, 60, 90, 200);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x)
      if (x < y || x > y + 2)
        std::fill_n(&s.px[static_cast<std::size_t>((y * 6 + x) * 4)], 4, std::uint8_t{0});
  Sprite spanned = s;
  find_spans(spanned);
  ASSERT_EQ(spanned.spans.size(), 5u);
  EXPECT_EQ(spanned.spans[2], (std::pair<int, int>{2, 5}));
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
  blend_scaled(b.view(), s, 3 + 2.5, 2 + 2.0, 1.0);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 12; ++x)
      for (int ch = 0; ch < 4; ++ch)
        ASSERT_NEAR(a.at(x, y)[ch], b.at(x, y)[ch], 1) << x << "," << y;
}

// Skipping clear margins while resampling must not change a single pixel either.
TEST(BlendScaled, RowSpansChangeNothing) {
  Sprite s = solid(9, 7, 200, 100, 50, 255);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 9; ++x)
      if (std::abs(x - 4) + std::abs(y - 3) > 3)
        std::fill_n(&s.px[static_cast<std::size_t>((y * 9 + x) * 4)], 4, std::uint8_t{0});
  Sprite spanned = s;
  find_spans(spanned);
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
    expect_cover_hidden(cover, black, white, static_cast<int>(40 * scale * scale));
  }
}

TEST(FlashWhite, FullAmountIsWhiteAndZeroLeavesTheFrame) {
  Canvas c(3, 1, 40);
  flash_white(c.view(), 0);
  EXPECT_EQ(c.at(0, 0)[0], 40);
  flash_white(c.view(), 255);
  EXPECT_EQ(c.at(2, 0)[1], 255);
}

}  // namespace
}  // namespace morlix::reveal
