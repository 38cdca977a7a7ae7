// When the quick first pass is trusted and when the full pass must decide, on drawn maps shaped
// like what the network gives: sure portraits, a stray logo, a half-sure part, two people,
// nothing, a face filling the frame, a small figure.
#include "first_pass.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <opencv2/imgproc.hpp>

#include "morlix/render/verdict.hpp"

namespace morlix::render::cutout {
namespace {

constexpr int kSide = 256;
constexpr float kSure = 0.98f;
constexpr float kBackground = 0.02f;

// The network's edges are soft over a few pixels, even where it is sure.
cv::Mat network_map(const std::function<void(cv::Mat&)>& draw) {
  cv::Mat map(kSide, kSide, CV_32F, cv::Scalar(kBackground));
  draw(map);
  cv::GaussianBlur(map, map, cv::Size(5, 5), 0);
  return map;
}

void bust(cv::Mat& m, float p) {
  cv::circle(m, {kSide / 2, kSide / 2 - 20}, 40, p, cv::FILLED);
  cv::rectangle(m, cv::Rect(kSide / 2 - 15, kSide / 2, 30, 60), p, cv::FILLED);  // neck
  cv::ellipse(m, {kSide / 2, kSide}, {90, 70}, 0, 180, 360, p, cv::FILLED);
}

RgbaImage opaque_photo() {
  RgbaImage photo;
  photo.width = kSide;
  photo.height = kSide;
  photo.pixels.assign(photo.stride() * kSide, 200);
  return photo;
}

struct Case {
  const char* what;
  std::function<void(cv::Mat&)> draw;
  bool doubtful;
};

TEST(FirstPass, TrustsOnlyASureSingleSubject) {
  const std::vector<Case> cases = {
      {"sure portrait", [](cv::Mat& m) { bust(m, kSure); }, false},
      {"portrait beside a small sure logo",
       [](cv::Mat& m) {
         bust(m, kSure);
         cv::rectangle(m, cv::Rect(kSide - 40, 16, 24, 14), kSure, cv::FILLED);
       },
       true},
      {"portrait holding a half-sure helmet",
       [](cv::Mat& m) {
         bust(m, kSure);
         cv::circle(m, {kSide / 2 + 70, kSide - 60}, 38, 0.55f, cv::FILLED);
       },
       true},
      {"portrait with a wide unsure fringe",
       [](cv::Mat& m) {
         cv::circle(m, {kSide / 2, kSide / 2 - 20}, 62, 0.6f, cv::FILLED);
         bust(m, kSure);
       },
       true},
      {"two comparable people",
       [](cv::Mat& m) {
         cv::ellipse(m, {kSide / 4, kSide / 2 + 30}, {30, 90}, 0, 0, 360, kSure, cv::FILLED);
         cv::ellipse(m, {3 * kSide / 4, kSide / 2 + 30}, {30, 90}, 0, 0, 360, kSure, cv::FILLED);
       },
       true},
      {"nothing stands out", [](cv::Mat&) {}, true},
      {"a sure face filling the frame",
       [](cv::Mat& m) {
         cv::circle(m, {kSide / 2, kSide / 2}, kSide * 55 / 100, kSure, cv::FILLED);
       },
       false},
      {"one small sure figure",
       [](cv::Mat& m) {
         cv::ellipse(m, {kSide / 3, kSide / 2}, {8, 20}, 0, 0, 360, kSure, cv::FILLED);
       },
       true},
  };
  const RgbaImage photo = opaque_photo();
  for (const Case& c : cases) {
    const cv::Mat map = network_map(c.draw);
    const SoftMask soft = soft_mask_from_probability(map, photo);
    EXPECT_EQ(first_pass_doubtful(map, soft), c.doubtful)
        << c.what << " undecided " << undecided_share(map) << " verdict "
        << to_string(judge_cutout(soft.mask));
  }
}

TEST(FirstPass, UndecidedShareIsOfTheSubjectNotOfThePhoto) {
  cv::Mat map(100, 100, CV_32F, cv::Scalar(kBackground));
  map(cv::Rect(0, 0, 40, 50)).setTo(0.9f);  // 2000 subject pixels
  EXPECT_DOUBLE_EQ(undecided_share(map), 0.0);
  map(cv::Rect(60, 0, 10, 50)).setTo(0.6f);  // 500 more, subject yet undecided
  EXPECT_DOUBLE_EQ(undecided_share(map), 500.0 / 2500.0);
  map(cv::Rect(80, 0, 10, 50)).setTo(0.3f);  // 500 undecided outside the subject
  EXPECT_DOUBLE_EQ(undecided_share(map), 1000.0 / 2500.0);
  EXPECT_DOUBLE_EQ(undecided_share(cv::Mat(10, 10, CV_32F, cv::Scalar(0.1f))), 1.0);
}

}  // namespace
}  // namespace morlix::render::cutout
