/*
 * Tests make_silhouette. For each mask the output keeps the photo's size, has zero RGB at every
 * pixel and copies the mask's coverage into alpha byte for byte, including soft values. Masks
 * whose size or data length differ from the photo's must throw invalid_argument.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "morlix/render/stages.hpp"

namespace morlix::render {
namespace {

// Every channel changes from pixel to pixel and alpha alternates between 255 and 90, so an output
// that copied anything from the photo would not match zero RGB or the mask's alpha. The uint8_t
// casts wrap modulo 256; for pixel 40, the red value 280 becomes 24.
RgbaImage colourful_photo(int width, int height) {
  RgbaImage photo;
  photo.width = width;
  photo.height = height;
  for (int i = 0; i < width * height; ++i) {
    photo.pixels.push_back(static_cast<std::uint8_t>(i * 7));
    photo.pixels.push_back(static_cast<std::uint8_t>(255 - i));
    photo.pixels.push_back(static_cast<std::uint8_t>(i * 13 + 5));
    photo.pixels.push_back(static_cast<std::uint8_t>(i % 2 == 0 ? 255 : 90));
  }
  return photo;
}

struct SilhouetteCase {
  const char* what;
  int width;
  int height;
  std::vector<std::uint8_t> alpha;
};

class Silhouette : public ::testing::TestWithParam<SilhouetteCase> {};

TEST_P(Silhouette, IsBlackExactlyWhereTheMaskIs) {
  const SilhouetteCase& c = GetParam();
  const RgbaImage photo = colourful_photo(c.width, c.height);
  const Mask mask{c.width, c.height, c.alpha};
  const RgbaImage out = make_silhouette(photo, mask);
  ASSERT_EQ(out.width, c.width);
  ASSERT_EQ(out.height, c.height);
  ASSERT_EQ(out.pixels.size(), photo.pixels.size());
  // Even where the mask is 0, the RGB bytes must be 0, not the photo's colour.
  for (std::size_t i = 0; i < c.alpha.size(); ++i) {
    EXPECT_EQ(out.pixels[i * 4 + 0], 0) << c.what << " pixel " << i;
    EXPECT_EQ(out.pixels[i * 4 + 1], 0) << c.what << " pixel " << i;
    EXPECT_EQ(out.pixels[i * 4 + 2], 0) << c.what << " pixel " << i;
    EXPECT_EQ(out.pixels[i * 4 + 3], c.alpha[i]) << c.what << " pixel " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Masks, Silhouette,
    ::testing::Values(
        SilhouetteCase{"checkerboard", 4, 3, {255, 0, 255, 0, 0, 255, 0, 255, 255, 0, 255, 0}},
        SilhouetteCase{"nothing", 3, 2, {0, 0, 0, 0, 0, 0}},
        SilhouetteCase{"everything", 2, 2, {255, 255, 255, 255}},
        SilhouetteCase{"soft edge keeps its coverage", 4, 1, {0, 64, 192, 255}},
        SilhouetteCase{"one column", 1, 3, {255, 0, 255}}));

TEST(Silhouette, RefusesAMaskOfAnotherSize) {
  const RgbaImage photo = colourful_photo(4, 4);
  // wrong_width is consistent in itself, with 3 * 4 = 12 bytes, but differs from the 4 x 4 photo.
  // short_data has the right size but holds 15 bytes instead of 16.
  const Mask wrong_width{3, 4, std::vector<std::uint8_t>(12, 255)};
  const Mask short_data{4, 4, std::vector<std::uint8_t>(15, 255)};
  EXPECT_THROW(make_silhouette(photo, wrong_width), std::invalid_argument);
  EXPECT_THROW(make_silhouette(photo, short_data), std::invalid_argument);
}

}  // namespace
}  // namespace morlix::render
