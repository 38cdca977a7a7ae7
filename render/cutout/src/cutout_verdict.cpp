#include <algorithm>
#include <opencv2/imgproc.hpp>

#include "morlix/render/verdict.hpp"

namespace morlix::render {
namespace {

// Judged on a small grid: shares and extents do not need the photo's own resolution.
constexpr int kJudgeSide = 256;
constexpr std::uint8_t kSubjectAlpha = 128;

// A region smaller than this share of the photo is a scrap, not a subject of its own.
constexpr double kRegionFloor = 0.004;
// A second region at least this share of the largest one's area competes with it.
constexpr double kComparable = 0.35;
// Small: the subject covers under this share of the photo, or spans under this share of
// both the photo's width and its height.
constexpr double kSmallShare = 0.012;
constexpr double kSmallSpan = 0.3;
// Close-up: the subject covers at least this share of the photo and reaches three or four
// of its sides, each along at least kEdgeTouch of that side.
constexpr double kCloseUpShare = 0.55;
constexpr double kEdgeTouch = 0.15;
constexpr int kCloseUpSides = 3;

}  // namespace

CutoutVerdict judge_cutout(const Mask& mask) {
  if (mask.width <= 0 || mask.height <= 0 ||
      mask.alpha.size() !=
          static_cast<std::size_t>(mask.width) * static_cast<std::size_t>(mask.height))
    return CutoutVerdict::ok;
  const cv::Mat full(mask.height, mask.width, CV_8UC1,
                     const_cast<std::uint8_t*>(mask.alpha.data()));
  const double scale =
      std::min(1.0, static_cast<double>(kJudgeSide) / std::max(mask.width, mask.height));
  cv::Mat small;
  if (scale < 1.0)
    cv::resize(full, small,
               cv::Size(std::max(1, static_cast<int>(mask.width * scale + 0.5)),
                        std::max(1, static_cast<int>(mask.height * scale + 0.5))),
               0, 0, cv::INTER_AREA);
  else
    small = full;
  cv::Mat subject;
  cv::threshold(small, subject, kSubjectAlpha - 1, 255, cv::THRESH_BINARY);

  const double area = static_cast<double>(subject.rows) * subject.cols;
  const double share = cv::countNonZero(subject) / area;

  int sides = 0;
  const auto touches = [&](const cv::Mat& edge, int length) {
    return cv::countNonZero(edge) >= kEdgeTouch * length;
  };
  sides += touches(subject.row(0), subject.cols) ? 1 : 0;
  sides += touches(subject.row(subject.rows - 1), subject.cols) ? 1 : 0;
  sides += touches(subject.col(0), subject.rows) ? 1 : 0;
  sides += touches(subject.col(subject.cols - 1), subject.rows) ? 1 : 0;
  if (share >= kCloseUpShare && sides >= kCloseUpSides) return CutoutVerdict::close_up;

  cv::Mat labels;
  cv::Mat stats;
  cv::Mat centroids;
  const int count = cv::connectedComponentsWithStats(subject, labels, stats, centroids, 8);
  std::vector<int> areas;
  int left = subject.cols, top = subject.rows, right = -1, bottom = -1;
  for (int i = 1; i < count; ++i) {
    const int region = stats.at<int>(i, cv::CC_STAT_AREA);
    if (region < kRegionFloor * area) continue;
    areas.push_back(region);
    left = std::min(left, stats.at<int>(i, cv::CC_STAT_LEFT));
    top = std::min(top, stats.at<int>(i, cv::CC_STAT_TOP));
    right =
        std::max(right, stats.at<int>(i, cv::CC_STAT_LEFT) + stats.at<int>(i, cv::CC_STAT_WIDTH));
    bottom =
        std::max(bottom, stats.at<int>(i, cv::CC_STAT_TOP) + stats.at<int>(i, cv::CC_STAT_HEIGHT));
  }
  // Everything small comes first: two tiny walkers are a small subject, not two subjects.
  const bool narrow = areas.empty() || ((right - left) < kSmallSpan * subject.cols &&
                                        (bottom - top) < kSmallSpan * subject.rows);
  if (share < kSmallShare || narrow) return CutoutVerdict::small_subject;
  std::ranges::sort(areas, std::greater<>());
  if (areas.size() >= 2 && areas[1] >= kComparable * areas[0])
    return CutoutVerdict::several_subjects;
  return CutoutVerdict::ok;
}

}  // namespace morlix::render
