#include "mask_cleanup.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/imgproc.hpp>

#include "morlix/render/stages.hpp"

namespace morlix::render::cutout {
namespace {

RgbaImage opaque_photo(int width, int height) {
  RgbaImage photo;
  photo.width = width;
  photo.height = height;
  photo.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 200);
  return photo;
}

// Pixels the mask counts as subject: at least half covered.
int count_subject(const Mask& mask) {
  int n = 0;
  for (std::uint8_t a : mask.alpha) n += a >= 128 ? 1 : 0;
  return n;
}

struct UniformCase {
  float probability;
  bool subject;
};

class UniformMap : public ::testing::TestWithParam<UniformCase> {};

// The map is taken as it is: a lukewarm map must not be stretched into a subject.
TEST_P(UniformMap, DecidesAtOneHalfWithoutRescaling) {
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
      const std::uint8_t a = mask.alpha[static_cast<std::size_t>(y * 64 + x)];
      ASSERT_EQ(a >= 128, x < 32) << "at " << x << "," << y;
      // Away from the edge the mask is solid or clear.
      if (x < 28) {
        ASSERT_EQ(a, 255) << "at " << x << "," << y;
      }
      if (x >= 36) {
        ASSERT_EQ(a, 0) << "at " << x << "," << y;
      }
    }
  }
}

// An enlarged small photo shows its edge at four times the size: the edge must be a ramp
// of intermediate coverage that follows the outline, not a staircase of whole pixels.
TEST(MaskFromProbability, ADiagonalEdgeIsAntiAliasedWithoutStairSteps) {
  constexpr int kMap = 96;
  cv::Mat map(kMap, kMap, CV_32F);
  for (int y = 0; y < kMap; ++y) {
    for (int x = 0; x < kMap; ++x) {
      // A soft edge along a shallow diagonal, as the network draws one.
      const double d = (x - 0.3 * y - 40) / 1.5;
      map.at<float>(y, x) = static_cast<float>(1 / (1 + std::exp(d)));
    }
  }
  const RgbaImage photo = opaque_photo(48, 48);  // smaller than the map, as phone crops are
  const Mask mask = mask_from_probability(map, photo);
  const cv::Mat small(48, 48, CV_8U, const_cast<std::uint8_t*>(mask.alpha.data()));
  cv::Mat big;
  cv::resize(small, big, cv::Size(192, 192), 0, 0, cv::INTER_LINEAR);
  int intermediate_rows = 0;
  std::vector<double> crossing;
  for (int y = 8; y < 184; ++y) {
    const std::uint8_t* row = big.ptr<std::uint8_t>(y);
    bool partial = false;
    for (int x = 0; x < 192; ++x) partial = partial || (row[x] > 20 && row[x] < 235);
    intermediate_rows += partial ? 1 : 0;
    // Where the row crosses half coverage, to a fraction of a pixel.
    for (int x = 1; x < 192; ++x) {
      if (row[x - 1] >= 128 && row[x] < 128) {
        crossing.push_back(x - 1 + (row[x - 1] - 127.5) / (row[x - 1] - row[x]));
        break;
      }
    }
  }
  EXPECT_EQ(intermediate_rows, 176);
  ASSERT_EQ(crossing.size(), 176u);
  // The outline moves by 0.3 pixel a row; a staircase would jump by whole source pixels.
  for (std::size_t i = 1; i < crossing.size(); ++i) {
    EXPECT_NEAR(crossing[i] - crossing[i - 1], 0.3, 0.35) << "row " << i + 8;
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

TEST(MaskFromProbability, AStrayRegionLeavesNoSoftFringeBehind) {
  const RgbaImage photo = opaque_photo(200, 200);
  cv::Mat map(200, 200, CV_32F, cv::Scalar(0.0f));
  cv::rectangle(map, cv::Rect(40, 40, 100, 140), cv::Scalar(1.0f), cv::FILLED);
  cv::rectangle(map, cv::Rect(185, 5, 4, 4), cv::Scalar(0.9f), cv::FILLED);  // a speck
  cv::GaussianBlur(map, map, cv::Size(0, 0), 1.5);
  const Mask mask = mask_from_probability(map, photo);
  for (int y = 0; y < 15; ++y) {
    for (int x = 178; x < 196; ++x) {
      ASSERT_EQ(mask.alpha[static_cast<std::size_t>(y * 200 + x)], 0) << x << "," << y;
    }
  }
  EXPECT_EQ(mask.alpha[static_cast<std::size_t>(100 * 200 + 90)], 255);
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
                      CleanCase{"a thin pole beside the body is dropped",
                                {{20, 20, 100, 150}, {150, 10, 3, 180}},
                                {},
                                {{70, 100}},
                                {{151, 100}}},
                      CleanCase{"a small part close to the body stays",
                                {{20, 20, 100, 150}, {124, 60, 20, 20}},
                                {},
                                {{70, 100}, {134, 70}},
                                {}},
                      CleanCase{"a small part far from the body is dropped",
                                {{20, 20, 100, 150}, {175, 175, 20, 20}},
                                {},
                                {{70, 100}},
                                {{185, 185}}},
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

namespace morlix::render::cutout {
namespace {

// A lattice's gaps are background the network is sure of: they stay open, while a hole it
// half believed in is filled.
TEST(CleanMask, FillsOnlyTheHolesTheNetworkDoubted) {
  cv::Mat mask(200, 200, CV_8U, cv::Scalar(0));
  mask(cv::Rect(20, 20, 160, 160)).setTo(255);
  mask(cv::Rect(50, 50, 20, 20)).setTo(0);
  mask(cv::Rect(120, 120, 20, 20)).setTo(0);
  cv::Mat probability(200, 200, CV_32F, cv::Scalar(0.0f));
  probability.setTo(1.0f, mask);
  probability(cv::Rect(50, 50, 20, 20)).setTo(0.3f);  // doubted
  clean_mask(mask, probability);
  EXPECT_EQ(mask.at<std::uint8_t>(60, 60), 255);
  EXPECT_EQ(mask.at<std::uint8_t>(130, 130), 0);
}

}  // namespace
}  // namespace morlix::render::cutout

namespace morlix::render::cutout {
namespace {

// A photo whose subject the network is torn about in places: a disc it is sure of, with a
// patch inside where its answers scatter around one half (a visor's reflection).
struct TornCase {
  int width;
  int height;
};

class TornSubject : public ::testing::TestWithParam<TornCase> {};

TEST_P(TornSubject, GivesASolidSilhouetteWithSoftnessOnlyAtTheOutline) {
  const auto [width, height] = GetParam();
  RgbaImage photo = opaque_photo(width, height);
  constexpr int kMap = 256;
  cv::Mat map(kMap, kMap, CV_32F, cv::Scalar(0.02f));
  cv::circle(map, {128, 128}, 90, cv::Scalar(0.97f), cv::FILLED, cv::LINE_AA);
  cv::Mat torn(60, 70, CV_32F);
  cv::randu(torn, 0.2f, 0.8f);
  torn.copyTo(map(cv::Rect(100, 110, 70, 60)));
  cv::GaussianBlur(map, map, cv::Size(0, 0), 1.0);
  const Mask mask = mask_from_probability(map, photo);
  const RgbaImage silhouette = make_silhouette(photo, mask);
  // The soft band: a few pixels of the analysis grid (the photo, up to 1024 a side) plus the
  // map's own edge ramp, in photo pixels.
  const double photo_per_map = std::max(width, height) / static_cast<double>(kMap);
  const double grid_px = std::max(1.0, std::max(width, height) / 1024.0);
  const double band = 5 * grid_px + 3 * photo_per_map;
  const double shortest_per_map = std::min(width, height) / static_cast<double>(kMap);
  int inside = 0, outside = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double dx = (x + 0.5) / width * kMap - 128, dy = (y + 0.5) / height * kMap - 128;
      // Signed distance from the disc's outline, in photo pixels at the least.
      const double edge = (std::hypot(dx, dy) - 90) * shortest_per_map;
      const std::uint8_t a = silhouette.pixels[static_cast<std::size_t>(y * width + x) * 4 + 3];
      if (edge < -band) {
        ++inside;
        ASSERT_EQ(a, 255) << "inside the subject at " << x << "," << y;
      } else if (edge > band) {
        ++outside;
        ASSERT_EQ(a, 0) << "outside the subject at " << x << "," << y;
      }
    }
  }
  EXPECT_GT(inside, width * height / 5);
  EXPECT_GT(outside, width * height / 5);
}

INSTANTIATE_TEST_SUITE_P(Sizes, TornSubject,
                         ::testing::Values(TornCase{200, 200}, TornCase{300, 400},
                                           TornCase{900, 1200}));

struct ScrapCase {
  const char* what;
  float confidence;
  bool kept;
};

class NearbyRegion : public ::testing::TestWithParam<ScrapCase> {};

// A region beside the subject but not joined to it stays only when the network is as sure of
// it as of a hand or a held cup.
TEST_P(NearbyRegion, StaysOnlyWhenSurelySeen) {
  const ScrapCase& c = GetParam();
  const RgbaImage photo = opaque_photo(200, 200);
  cv::Mat map(200, 200, CV_32F, cv::Scalar(0.0f));
  cv::rectangle(map, cv::Rect(20, 20, 100, 150), cv::Scalar(0.98f), cv::FILLED);
  cv::rectangle(map, cv::Rect(126, 60, 24, 24), cv::Scalar(c.confidence), cv::FILLED);
  cv::GaussianBlur(map, map, cv::Size(0, 0), 1.0);
  const Mask mask = mask_from_probability(map, photo);
  EXPECT_EQ(mask.alpha[static_cast<std::size_t>(72 * 200 + 138)], c.kept ? 255 : 0) << c.what;
  EXPECT_EQ(mask.alpha[static_cast<std::size_t>(100 * 200 + 70)], 255) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Confidence, NearbyRegion,
                         ::testing::Values(ScrapCase{"a half-believed scrap", 0.62f, false},
                                           ScrapCase{"a doubted scrap", 0.75f, false},
                                           ScrapCase{"a surely seen hand", 0.95f, true}));

}  // namespace
}  // namespace morlix::render::cutout
