#include "foreground_colour.hpp"

#include <algorithm>
#include <opencv2/imgproc.hpp>
#include <vector>

namespace morlix::reveal {
namespace {

// The wide pass finds the colours of both sides; the narrow one refines them at the edge.
constexpr int kWideRadius = 45;
constexpr int kNarrowRadius = 4;
constexpr float kTiny = 1e-5f;

struct Estimate {
  cv::Mat foreground;  // CV_32FC3
  cv::Mat background;  // CV_32FC3, local mean of the background
};

cv::Mat box(const cv::Mat& m, int radius) {
  cv::Mat out;
  cv::blur(m, out, cv::Size(2 * radius + 1, 2 * radius + 1), cv::Point(-1, -1),
           cv::BORDER_REPLICATE);
  return out;
}

Estimate fuse(const cv::Mat& image, const cv::Mat& fg, const cv::Mat& bg, const cv::Mat& a,
              int radius) {
  const cv::Mat inv = 1.0f - a;
  cv::Mat a3, inv3;
  cv::merge(std::vector<cv::Mat>{a, a, a}, a3);
  cv::merge(std::vector<cv::Mat>{inv, inv, inv}, inv3);
  const cv::Mat blurred_a = box(a3, radius);
  const cv::Mat fg_mean = box(fg.mul(a3), radius) / (blurred_a + kTiny);
  const cv::Mat bg_mean = box(bg.mul(inv3), radius) / ((1.0f - blurred_a) + kTiny);
  // I = a F + (1 - a) B, solved for F around the local means.
  cv::Mat f = fg_mean + a3.mul(image - a3.mul(fg_mean) - inv3.mul(bg_mean));
  f = cv::max(cv::min(f, 1.0f), 0.0f);
  return {f, bg_mean};
}

}  // namespace

void estimate_foreground(cv::Mat& rgb, const cv::Mat& alpha) {
  if (rgb.empty() || rgb.size() != alpha.size()) return;
  const int channels = rgb.channels();
  cv::Mat colour;
  if (channels == 4) {
    cv::cvtColor(rgb, colour, cv::COLOR_RGBA2RGB);
  } else {
    colour = rgb;
  }
  cv::Mat image, a;
  colour.convertTo(image, CV_32FC3, 1.0 / 255);
  alpha.convertTo(a, CV_32F, 1.0 / 255);
  const Estimate wide = fuse(image, image, image, a, kWideRadius);
  const Estimate narrow = fuse(image, wide.foreground, wide.background, a, kNarrowRadius);
  cv::Mat estimated;
  narrow.foreground.convertTo(estimated, CV_8UC3, 255.0);
  for (int y = 0; y < rgb.rows; ++y) {
    const std::uint8_t* av = alpha.ptr<std::uint8_t>(y);
    const std::uint8_t* e = estimated.ptr<std::uint8_t>(y);
    std::uint8_t* p = rgb.ptr<std::uint8_t>(y);
    for (int x = 0; x < rgb.cols; ++x) {
      if (av[x] == 0 || av[x] == 255) continue;
      for (int c = 0; c < 3; ++c) p[x * channels + c] = e[x * 3 + c];
    }
  }
}

}  // namespace morlix::reveal
