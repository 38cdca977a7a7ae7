/*
 * Tests that on_plate sets a translucent, round-cornered plate behind a lettering sprite while
 * leaving the letters themselves unchanged, and that plate_size scales padding with letter size.
 * The opaque_line helper builds the input sprite with one solid block of ink, so every expected
 * pixel can be worked out directly.
 */
#include "plate.hpp"

#include <gtest/gtest.h>

namespace morlix::reveal {
namespace {

// Zeroes a w×h RGBA buffer, then paints the ink rectangle opaque and records its bounds; the
// rectangle must lie inside w×h.
LetteringSprite opaque_line(int w, int h, int ink_x, int ink_y, int ink_w, int ink_h) {
  LetteringSprite line;
  line.sprite.width = w;
  line.sprite.height = h;
  line.sprite.px.assign(static_cast<std::size_t>(w * h * 4), 0);
  for (int y = ink_y; y < ink_y + ink_h; ++y)
    for (int x = ink_x; x < ink_x + ink_w; ++x) {
      std::uint8_t* p = &line.sprite.px[static_cast<std::size_t>((y * w + x) * 4)];
      p[0] = 255, p[1] = 203, p[2] = 5, p[3] = 255;
    }
  line.ink_x = ink_x, line.ink_y = ink_y, line.ink_width = ink_w, line.ink_height = ink_h;
  return line;
}

TEST(Plate, SurroundsTheLettersAndKeepsThemOnTop) {
  const LetteringLook look = lettering_look(render::Theme::classic);
  // 40×20 ink plus padding of 12 and 6 on each side gives 64 by 32.
  const Sprite out = on_plate(opaque_line(40, 20, 0, 0, 40, 20), look, PlateSize{12, 6});
  ASSERT_EQ(out.width, 64);
  ASSERT_EQ(out.height, 32);
  auto at = [&](int x, int y) {
    return &out.px[static_cast<std::size_t>((y * out.width + x) * 4)];
  };
  EXPECT_EQ(at(0, 0)[3], 0);      // rounded corner
  EXPECT_EQ(at(32, 16)[0], 255);  // letters unchanged
  EXPECT_EQ(at(32, 16)[3], 255);
  // x=6 falls inside the left padding, so only the plate shows: alpha near 0.78·255, with blue
  // scaled by that same alpha.
  EXPECT_NEAR(at(6, 16)[3], 0.78 * 255, 3);  // translucent stage colour beside them
  EXPECT_NEAR(at(6, 16)[2], 0x42 * 0.78, 3);
  // One span per output row.
  EXPECT_EQ(out.spans.size(), 32u);
}

// A glow reaching past the plate stays whole: the sprite grows to hold both.
TEST(Plate, KeepsAGlowThatReachesPastIt) {
  const LetteringLook look = lettering_look(render::Theme::neon);
  // The ink plus padding makes a 32×24 plate, smaller than the 100×60 input, so the input size
  // must survive; (50,30) lies in the ink.
  const Sprite out = on_plate(opaque_line(100, 60, 40, 20, 20, 20), look, PlateSize{6, 2});
  EXPECT_EQ(out.width, 100);
  EXPECT_EQ(out.height, 60);
  EXPECT_EQ(out.px[static_cast<std::size_t>((30 * 100 + 50) * 4)], 255);
}

TEST(Plate, PaddingGrowsWithTheLetters) {
  EXPECT_LT(plate_size(50).pad_x, plate_size(200).pad_x);
  EXPECT_GT(plate_size(100).pad_x, plate_size(100).pad_y);
}

}  // namespace
}  // namespace morlix::reveal
