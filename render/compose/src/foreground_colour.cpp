#include "foreground_colour.hpp"

#include <algorithm>
#include <opencv2/imgproc.hpp>

namespace morlix::reveal {
namespace {

// Wide enough that solid subject and clear background both fall in the window at the edge.
constexpr int kRadius = 12;

}  // namespace

void estimate_foreground(cv::Mat& rgba, const cv::Mat& alpha) {
  if (rgba.empty() || rgba.type() != CV_8UC4 || alpha.type() != CV_8UC1 ||
      rgba.size() != alpha.size()) {
    return;
  }
  // Local means of the colour weighted toward sure subject (a squared) and toward sure
  // background ((1 - a) squared), with the weights themselves in the fourth channel; squared
  // weights keep the mixed edge pixels from colouring either mean.
  cv::Mat subject(rgba.size(), CV_8UC4);
  cv::Mat ground(rgba.size(), CV_8UC4);
  for (int y = 0; y < rgba.rows; ++y) {
    const std::uint8_t* s = rgba.ptr<std::uint8_t>(y);
    const std::uint8_t* a = alpha.ptr<std::uint8_t>(y);
    std::uint8_t* f = subject.ptr<std::uint8_t>(y);
    std::uint8_t* b = ground.ptr<std::uint8_t>(y);
    for (int x = 0; x < rgba.cols; ++x) {
      const int wf = (a[x] * a[x] + 127) / 255;
      const int wb = ((255 - a[x]) * (255 - a[x]) + 127) / 255;
      for (int c = 0; c < 3; ++c) {
        f[x * 4 + c] = static_cast<std::uint8_t>((s[x * 4 + c] * wf + 127) / 255);
        b[x * 4 + c] = static_cast<std::uint8_t>((s[x * 4 + c] * wb + 127) / 255);
      }
      f[x * 4 + 3] = static_cast<std::uint8_t>(wf);
      b[x * 4 + 3] = static_cast<std::uint8_t>(wb);
    }
  }
  const cv::Size window(2 * kRadius + 1, 2 * kRadius + 1);
  cv::blur(subject, subject, window, cv::Point(-1, -1), cv::BORDER_REPLICATE);
  cv::blur(ground, ground, window, cv::Point(-1, -1), cv::BORDER_REPLICATE);
  for (int y = 0; y < rgba.rows; ++y) {
    const std::uint8_t* av = alpha.ptr<std::uint8_t>(y);
    const std::uint8_t* f = subject.ptr<std::uint8_t>(y);
    const std::uint8_t* b = ground.ptr<std::uint8_t>(y);
    std::uint8_t* s = rgba.ptr<std::uint8_t>(y);
    for (int x = 0; x < rgba.cols; ++x) {
      if (av[x] == 0 || av[x] == 255) continue;
      const float a = av[x] / 255.0f;
      const int wf = f[x * 4 + 3], wb = b[x * 4 + 3];
      for (int c = 0; c < 3; ++c) {
        const float image = s[x * 4 + c];
        const float fg = wf > 0 ? 255.0f * f[x * 4 + c] / static_cast<float>(wf) : image;
        const float bg = wb > 0 ? 255.0f * b[x * 4 + c] / static_cast<float>(wb) : image;
        // I = a F + (1 - a) B, solved for F around the local means.
        const float estimate = fg + a * (image - a * fg - (1 - a) * bg);
        s[x * 4 + c] = static_cast<std::uint8_t>(std::clamp(estimate + 0.5f, 0.0f, 255.0f));
      }
    }
  }
}

}  // namespace morlix::reveal
