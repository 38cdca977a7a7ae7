#include "foreground_colour.hpp"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

namespace morlix::reveal {
namespace {

// A red subject on a green ground with a soft edge: the photo's edge pixels mix both, and the
// estimate must bring them back to red without touching the solid interior.
TEST(ForegroundColour, TakesTheOldBackgroundOutOfTheEdge) {
  constexpr int kSize = 64;
  cv::Mat alpha(kSize, kSize, CV_8UC1);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x)
      alpha.at<std::uint8_t>(y, x) =
          static_cast<std::uint8_t>(std::clamp((40 - x) * 255 / 8, 0, 255));  // ramp at 32..40
  cv::Mat rgba(kSize, kSize, CV_8UC4);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const int a = alpha.at<std::uint8_t>(y, x);
      rgba.at<cv::Vec4b>(y, x) =
          cv::Vec4b(static_cast<std::uint8_t>((220 * a + 127) / 255),
                    static_cast<std::uint8_t>((200 * (255 - a) + 127) / 255), 0, 255);
    }
  const cv::Mat before = rgba.clone();
  estimate_foreground(rgba, alpha);
  for (int x = 33; x < 40; ++x) {
    const cv::Vec4b mixed = before.at<cv::Vec4b>(32, x);
    const cv::Vec4b got = rgba.at<cv::Vec4b>(32, x);
    EXPECT_GT(got[0], 200) << "red back at column " << x << " (was " << int(mixed[0]) << ")";
    EXPECT_LT(got[1], 25) << "green gone at column " << x << " (was " << int(mixed[1]) << ")";
  }
  // Solid and clear pixels are left exactly as they were.
  EXPECT_EQ(rgba.at<cv::Vec4b>(32, 10), before.at<cv::Vec4b>(32, 10));
  EXPECT_EQ(rgba.at<cv::Vec4b>(32, 50), before.at<cv::Vec4b>(32, 50));
}

}  // namespace
}  // namespace morlix::reveal
