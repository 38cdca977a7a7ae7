#include "mask_cleanup.hpp"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

namespace morlix::render::cutout {
namespace {

RgbaImage opaque_photo(int width, int height) {
  RgbaImage photo;
  photo.width = width;
  photo.height = height;
  photo.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 200);
  return photo;
}

int count_subject(const Mask& mask) {
  int n = 0;
  for (std::uint8_t a : mask.alpha) n += a == 255 ? 1 : 0;
  return n;
}

struct UniformCase {
  float probability;
  bool subject;
};

class UniformMap : public ::testing::TestWithParam<UniformCase> {};

// The map is taken as it is: a lukewarm map must not be stretched into a subject.
TEST_P(UniformMap, ThresholdsAtOneHalfWithoutRescaling) {
  const auto [probability, subject] = GetParam();
  const RgbaImage photo = opaque_photo(64, 48);
  const cv::Mat map(16, 16, CV_32F, cv::Scalar(probability));
  const Mask mask = mask_from_probability(map, photo);
  ASSERT_EQ(mask.width, 64);
  ASSERT_EQ(mask.height, 48);
  EXPECT_EQ(count_subject(mask), subject ? 64 * 48 : 0);
}

INSTANTIATE_TEST_SUITE_P(Levels, UniformMap,
                         ::testing::Values(UniformCase{0.0f, false}, UniformCase{0.3f, false},
                                           UniformCase{0.49f, false}, UniformCase{0.51f, true},
                                           UniformCase{1.0f, true}));

TEST(MaskFromProbability, ScalesTheMapBilinearlyToThePhoto) {
  const RgbaImage photo = opaque_photo(64, 48);
  cv::Mat map(16, 16, CV_32F, cv::Scalar(0.1f));
  map(cv::Rect(0, 0, 8, 16)).setTo(0.9f);  // left half subject
  const Mask mask = mask_from_probability(map, photo);
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 64; ++x) {
      ASSERT_EQ(mask.alpha[static_cast<std::size_t>(y * 64 + x)], x < 32 ? 255 : 0)
          << "at " << x << "," << y;
    }
  }
}

TEST(MaskFromProbability, TransparentPixelsAreNeverSubject) {
  RgbaImage photo = opaque_photo(40, 40);
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 10; ++x) photo.pixels[static_cast<std::size_t>(y * 40 + x) * 4 + 3] = 0;
  }
  const cv::Mat map(10, 10, CV_32F, cv::Scalar(1.0f));
  const Mask mask = mask_from_probability(map, photo);
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 40; ++x) {
      ASSERT_EQ(mask.alpha[static_cast<std::size_t>(y * 40 + x)], x < 10 ? 0 : 255);
    }
  }
}

struct CleanCase {
  const char* what;
  std::vector<cv::Rect> subject;  // drawn 255
  std::vector<cv::Rect> cleared;  // then drawn 0 (holes)
  std::vector<cv::Point> expect_subject;
  std::vector<cv::Point> expect_background;
};

class CleanMask : public ::testing::TestWithParam<CleanCase> {};

TEST_P(CleanMask, KeepsTheSubjectAndDropsNoise) {
  const CleanCase& c = GetParam();
  cv::Mat mask(200, 200, CV_8U, cv::Scalar(0));
  for (const cv::Rect& r : c.subject) mask(r).setTo(255);
  for (const cv::Rect& r : c.cleared) mask(r).setTo(0);
  clean_mask(mask);
  for (const cv::Point& p : c.expect_subject) {
    EXPECT_EQ(mask.at<std::uint8_t>(p), 255) << c.what << " at " << p;
  }
  for (const cv::Point& p : c.expect_background) {
    EXPECT_EQ(mask.at<std::uint8_t>(p), 0) << c.what << " at " << p;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, CleanMask,
    ::testing::Values(CleanCase{"speck beside a body is dropped",
                                {{20, 20, 100, 150}, {170, 10, 3, 3}},
                                {},
                                {{70, 100}},
                                {{171, 11}}},
                      CleanCase{"two bodies of similar size both stay",
                                {{10, 10, 60, 150}, {120, 10, 50, 140}},
                                {},
                                {{40, 80}, {145, 80}},
                                {{90, 80}}},
                      CleanCase{"a pinhole inside the body is filled",
                                {{20, 20, 100, 150}},
                                {{60, 60, 5, 5}},
                                {{62, 62}},
                                {{5, 5}}},
                      CleanCase{"a wide opening (arm against body) stays open",
                                {{20, 20, 150, 150}},
                                {{40, 40, 80, 80}},
                                {{25, 25}},
                                {{80, 80}}},
                      CleanCase{"a notch open to the border is background, not a hole",
                                {{0, 20, 200, 150}},
                                {{0, 60, 4, 4}},
                                {{100, 100}},
                                {{1, 61}}}));

TEST(CleanMask, AnEmptyMaskStaysEmpty) {
  cv::Mat mask(50, 50, CV_8U, cv::Scalar(0));
  clean_mask(mask);
  EXPECT_EQ(cv::countNonZero(mask), 0);
}

TEST(CleanMask, AStrayPixelAloneIsNotASubject) {
  // Below a thousandth of the photo: noise even when it is the largest region.
  cv::Mat mask(200, 200, CV_8U, cv::Scalar(0));
  mask(cv::Rect(100, 100, 4, 4)).setTo(255);
  clean_mask(mask);
  EXPECT_EQ(cv::countNonZero(mask), 0);
}

}  // namespace
}  // namespace morlix::render::cutout
