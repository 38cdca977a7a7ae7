#include "mask_cleanup.hpp"

#include <algorithm>
#include <opencv2/imgproc.hpp>

namespace morlix::render::cutout {
namespace {

// Fragments smaller than this share of the largest region, or of the whole photo, are
// speckles of the background the network half-believed in.
constexpr double kFragmentShareOfLargest = 0.02;
constexpr double kFragmentShareOfPhoto = 0.001;
// Enclosed holes up to this share of the subject are model noise; larger ones (the gap
// between an arm and the body) are real and stay open.
constexpr double kHoleShareOfSubject = 0.02;

void drop_fragments(cv::Mat& mask) {
  cv::Mat labels;
  cv::Mat stats;
  cv::Mat centroids;
  const int count = cv::connectedComponentsWithStats(mask, labels, stats, centroids, 8, CV_32S);
  int largest = 0;
  for (int i = 1; i < count; ++i) largest = std::max(largest, stats.at<int>(i, cv::CC_STAT_AREA));
  const double photo_area = static_cast<double>(mask.total());
  const double min_area =
      std::max(largest * kFragmentShareOfLargest, photo_area * kFragmentShareOfPhoto);
  std::vector<std::uint8_t> keep(static_cast<std::size_t>(count), 0);
  for (int i = 1; i < count; ++i) {
    keep[static_cast<std::size_t>(i)] = stats.at<int>(i, cv::CC_STAT_AREA) >= min_area ? 255 : 0;
  }
  for (int y = 0; y < mask.rows; ++y) {
    const int* label = labels.ptr<int>(y);
    std::uint8_t* out = mask.ptr<std::uint8_t>(y);
    for (int x = 0; x < mask.cols; ++x) out[x] = keep[static_cast<std::size_t>(label[x])];
  }
}

void fill_small_holes(cv::Mat& mask) {
  const double subject_area = cv::countNonZero(mask);
  if (subject_area == 0) return;
  cv::Mat background = 255 - mask;
  cv::Mat labels;
  cv::Mat stats;
  cv::Mat centroids;
  // 4-connected background, so a diagonal gap in the subject's outline does not seal a hole.
  const int count =
      cv::connectedComponentsWithStats(background, labels, stats, centroids, 4, CV_32S);
  std::vector<std::uint8_t> fill(static_cast<std::size_t>(count), 0);
  for (int i = 1; i < count; ++i) {
    const int left = stats.at<int>(i, cv::CC_STAT_LEFT);
    const int top = stats.at<int>(i, cv::CC_STAT_TOP);
    const int right = left + stats.at<int>(i, cv::CC_STAT_WIDTH);
    const int bottom = top + stats.at<int>(i, cv::CC_STAT_HEIGHT);
    const bool touches_border = left == 0 || top == 0 || right == mask.cols || bottom == mask.rows;
    const bool small = stats.at<int>(i, cv::CC_STAT_AREA) <= subject_area * kHoleShareOfSubject;
    fill[static_cast<std::size_t>(i)] = !touches_border && small ? 1 : 0;
  }
  for (int y = 0; y < mask.rows; ++y) {
    const int* label = labels.ptr<int>(y);
    std::uint8_t* out = mask.ptr<std::uint8_t>(y);
    for (int x = 0; x < mask.cols; ++x) {
      if (fill[static_cast<std::size_t>(label[x])] != 0) out[x] = 255;
    }
  }
}

}  // namespace

void clean_mask(cv::Mat& mask) {
  drop_fragments(mask);
  fill_small_holes(mask);
}

Mask mask_from_probability(const cv::Mat& probability, const RgbaImage& photo) {
  cv::Mat full;
  cv::resize(probability, full, cv::Size(photo.width, photo.height), 0, 0, cv::INTER_LINEAR);
  cv::Mat binary;
  cv::threshold(full, binary, kSubjectThreshold, 255.0, cv::THRESH_BINARY);
  binary.convertTo(binary, CV_8U);

  // A crop zoomed out leaves transparent margins: never subject.
  for (int y = 0; y < photo.height; ++y) {
    const std::uint8_t* rgba = photo.pixels.data() + static_cast<std::size_t>(y) * photo.stride();
    std::uint8_t* out = binary.ptr<std::uint8_t>(y);
    for (int x = 0; x < photo.width; ++x) {
      if (rgba[static_cast<std::size_t>(x) * 4 + 3] < 128) out[x] = 0;
    }
  }
  clean_mask(binary);

  Mask mask;
  mask.width = photo.width;
  mask.height = photo.height;
  mask.alpha.assign(binary.datastart, binary.dataend);
  return mask;
}

}  // namespace morlix::render::cutout
