#include "mask_cleanup.hpp"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <opencv2/ximgproc/edge_filter.hpp>
#include <vector>

namespace morlix::render::cutout {
namespace {

// Regions smaller than this share of the photo are speckles the network half-believed in.
constexpr double kFragmentShareOfPhoto = 0.001;
// A region this large next to the largest is a second subject (a group, a pet beside its
// owner), unless it is a thin strip (a lamp post, a sign's pole, a painting's border).
constexpr double kSecondSubjectShare = 0.1;
constexpr double kThinnest = 0.2;  // of the largest region's mean thickness
// Smaller regions stay only when they sit close to the largest one: a hand or a held
// object the network separated by a hair.
constexpr double kNearShareOfLargest = 0.02;
constexpr double kNearGap = 0.06;  // of the largest region's diagonal
constexpr double kNearThinnest = 0.1;
// Separate regions the network half believed in (cardboard behind a motorbike, fuzz from the
// clutter around it) are scraps, however close: a second subject or a held object is seen
// as surely as the main one.
constexpr double kSeparateConfidence = 0.8;  // mean probability inside
// Enclosed holes up to this share of the subject are model noise, if the network half
// believed in them or they are pinholes; larger ones (the gap between an arm and the body)
// and confident background (the gaps of a lattice) stay open.
constexpr double kHoleShareOfSubject = 0.02;
constexpr double kPinholeShareOfSubject = 0.002;
constexpr double kDoubtedHole = 0.15;  // mean probability inside
// A larger enclosed region the network was torn about (a visor's reflection, a shiny
// helmet) is part of the subject too, up to this share of it.
constexpr double kTornHoleShareOfSubject = 0.15;
constexpr double kTornHole = 0.3;
// The soft edge: probabilities this far either side of the threshold ramp to clear and solid.
constexpr float kEdgeHalfWidth = 0.3f;
// Only a band this wide (grid pixels, each side of the decided outline) keeps partial
// coverage; inside it the subject is solid and outside it clear, whatever the map says.
constexpr int kEdgeBand = 3;
// The edge-aware refinement: window radius (grid pixels) and how strongly the photo's own
// edges may reshape the map's (smaller follows the photo more closely).
constexpr int kGuideRadius = 4;
constexpr double kGuideEps = 0.02 * 0.02;

struct Region {
  int area = 0;
  cv::Rect box;
  double thickness() const { return area / static_cast<double>(std::max(box.width, box.height)); }
};

Region region_of(const cv::Mat& stats, int label) {
  return {
      stats.at<int>(label, cv::CC_STAT_AREA),
      cv::Rect(stats.at<int>(label, cv::CC_STAT_LEFT), stats.at<int>(label, cv::CC_STAT_TOP),
               stats.at<int>(label, cv::CC_STAT_WIDTH), stats.at<int>(label, cv::CC_STAT_HEIGHT))};
}

// Pixels between two boxes along the axis that separates them most; 0 when they overlap.
int box_gap(const cv::Rect& a, const cv::Rect& b) {
  const int gx = std::max(a.x - (b.x + b.width), b.x - (a.x + a.width));
  const int gy = std::max(a.y - (b.y + b.height), b.y - (a.y + a.height));
  return std::max({gx, gy, 0});
}

bool keeps(const Region& r, const Region& main, double confidence) {
  if (confidence < kSeparateConfidence) return false;
  const double thickness = r.thickness() / main.thickness();
  if (r.area >= main.area * kSecondSubjectShare && thickness >= kThinnest) return true;
  const double diagonal = std::hypot(main.box.width, main.box.height);
  return r.area >= main.area * kNearShareOfLargest && thickness >= kNearThinnest &&
         box_gap(r.box, main.box) <= diagonal * kNearGap;
}

void paint_labels(cv::Mat& mask, const cv::Mat& labels, const std::vector<std::uint8_t>& value) {
  for (int y = 0; y < mask.rows; ++y) {
    const int* label = labels.ptr<int>(y);
    std::uint8_t* out = mask.ptr<std::uint8_t>(y);
    for (int x = 0; x < mask.cols; ++x) out[x] = value[static_cast<std::size_t>(label[x])];
  }
}

// Solidity, spread and bulk of one region (see SubjectEvidence).
void measure_shape(const cv::Mat& labels, int label, int area, double photo_area,
                   SubjectEvidence& evidence) {
  const cv::Mat region = labels == label;
  std::vector<std::vector<cv::Point>> contours;
  cv::findContours(region, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
  std::vector<cv::Point> points;
  for (const auto& c : contours) points.insert(points.end(), c.begin(), c.end());
  double hull_area = area;
  if (points.size() >= 3) {
    std::vector<cv::Point> hull;
    cv::convexHull(points, hull);
    // Contours run through pixel centres; half a pixel all round restores the covered area.
    hull_area = std::max<double>(area, cv::contourArea(hull) + cv::arcLength(hull, true) / 2 + 1);
  }
  evidence.main_solidity = area / hull_area;
  evidence.main_spread = hull_area / photo_area;
  cv::Mat distance;
  cv::Mat padded;
  // A region running along the photo's edge is cut there, not thin: pad with subject.
  cv::copyMakeBorder(region, padded, 1, 1, 1, 1, cv::BORDER_REPLICATE);
  cv::distanceTransform(padded, distance, cv::DIST_L2, cv::DIST_MASK_5);
  double widest = 0;
  cv::minMaxLoc(distance, nullptr, &widest);
  evidence.main_bulk = widest / std::sqrt(photo_area);
}

// Mean probability of every label, in one pass; all 1 without a map.
std::vector<double> label_means(const cv::Mat& probability, const cv::Mat& labels, int count,
                                const cv::Mat& stats) {
  const auto n = static_cast<std::size_t>(count);
  if (probability.empty()) return std::vector<double>(n, 1.0);
  std::vector<double> sum(n, 0.0);
  for (int y = 0; y < labels.rows; ++y) {
    const int* label = labels.ptr<int>(y);
    const float* p = probability.ptr<float>(y);
    for (int x = 0; x < labels.cols; ++x) sum[static_cast<std::size_t>(label[x])] += p[x];
  }
  for (std::size_t i = 0; i < n; ++i) {
    sum[i] /= std::max(1, stats.at<int>(static_cast<int>(i), cv::CC_STAT_AREA));
  }
  return sum;
}

// Drops speckles and stray regions; fills in `evidence` what it saw of the largest region.
void drop_strays(cv::Mat& mask, const cv::Mat& probability, double area,
                 SubjectEvidence& evidence) {
  cv::Mat labels, stats, centroids;
  const int count = cv::connectedComponentsWithStats(mask, labels, stats, centroids, 8, CV_32S);
  int main = 0;
  for (int i = 1; i < count; ++i) {
    if (main == 0 || stats.at<int>(i, cv::CC_STAT_AREA) > stats.at<int>(main, cv::CC_STAT_AREA))
      main = i;
  }
  std::vector<std::uint8_t> keep(static_cast<std::size_t>(count), 0);
  const double floor = std::max(1.0, area * kFragmentShareOfPhoto);
  if (main == 0 || stats.at<int>(main, cv::CC_STAT_AREA) < floor) {
    mask.setTo(0);
    return;
  }
  const Region largest = region_of(stats, main);
  const std::vector<double> confidence = label_means(probability, labels, count, stats);
  for (int i = 1; i < count; ++i) {
    const Region r = region_of(stats, i);
    if (r.area < floor) continue;
    ++evidence.regions;
    const auto at = static_cast<std::size_t>(i);
    keep[at] = i == main || keeps(r, largest, confidence[at]) ? 255 : 0;
  }
  evidence.main_share = largest.area / area;
  evidence.main_confidence = confidence[static_cast<std::size_t>(main)];
  measure_shape(labels, main, largest.area, area, evidence);
  paint_labels(mask, labels, keep);
}

void fill_small_holes(cv::Mat& mask, const cv::Mat& probability) {
  const double subject_area = cv::countNonZero(mask);
  if (subject_area == 0) return;
  cv::Mat background = 255 - mask;
  cv::Mat labels, stats, centroids;
  // 4-connected background, so a diagonal gap in the subject's outline does not seal a hole.
  const int count =
      cv::connectedComponentsWithStats(background, labels, stats, centroids, 4, CV_32S);
  std::vector<std::uint8_t> value(static_cast<std::size_t>(count), 0);
  const std::vector<double> doubt = label_means(probability, labels, count, stats);
  for (int i = 1; i < count; ++i) {
    const Region r = region_of(stats, i);
    const bool touches_border =
        r.box.x == 0 || r.box.y == 0 || r.box.br().x == mask.cols || r.box.br().y == mask.rows;
    if (touches_border || r.area > subject_area * kTornHoleShareOfSubject) continue;
    const double mean = doubt[static_cast<std::size_t>(i)];
    const bool filled = r.area <= subject_area * kPinholeShareOfSubject || mean >= kTornHole ||
                        (r.area <= subject_area * kHoleShareOfSubject && mean >= kDoubtedHole);
    value[static_cast<std::size_t>(i)] = filled ? 255 : 0;
  }
  // Label 0 is the subject itself.
  value[0] = 255;
  paint_labels(mask, labels, value);
}

double border_share(const cv::Mat& mask) {
  if (mask.rows < 2 || mask.cols < 2) return cv::countNonZero(mask) > 0 ? 1.0 : 0.0;
  const int on = cv::countNonZero(mask.row(0)) + cv::countNonZero(mask.row(mask.rows - 1)) +
                 cv::countNonZero(mask.col(0)) + cv::countNonZero(mask.col(mask.cols - 1));
  return on / static_cast<double>(2 * (mask.rows + mask.cols));
}

// Bilinear where either side grows (area averaging would step), area averaging where both shrink.
cv::Mat resized(const cv::Mat& src, cv::Size to) {
  cv::Mat out;
  const bool shrinks = to.width <= src.cols && to.height <= src.rows;
  cv::resize(src, out, to, 0, 0, shrinks ? cv::INTER_AREA : cv::INTER_LINEAR);
  return out;
}

cv::Size analysis_size(const RgbaImage& photo) {
  const double scale =
      std::min(1.0, kAnalysisSide / static_cast<double>(std::max(photo.width, photo.height)));
  return {std::max(1, static_cast<int>(std::lround(photo.width * scale))),
          std::max(1, static_cast<int>(std::lround(photo.height * scale)))};
}

// The photo's alpha channel, read in place.
cv::Mat photo_alpha(const RgbaImage& photo) {
  const cv::Mat rgba(photo.height, photo.width, CV_8UC4,
                     const_cast<std::uint8_t*>(photo.pixels.data()), photo.stride());
  cv::Mat alpha;
  cv::extractChannel(rgba, alpha, 3);
  return alpha;
}

// Probability to coverage: a linear ramp centred on the threshold, 8-bit.
cv::Mat coverage(const cv::Mat& probability) {
  cv::Mat out;
  const double gain = 255.0 / (2 * kEdgeHalfWidth);
  probability.convertTo(out, CV_8U, gain, -(kSubjectThreshold - kEdgeHalfWidth) * gain);
  return out;
}

cv::Mat grown(const cv::Mat& mask, int radius) {
  cv::Mat out;
  cv::dilate(
      mask, out,
      cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(2 * radius + 1, 2 * radius + 1)));
  return out;
}

cv::Mat shrunk(const cv::Mat& mask, int radius) {
  cv::Mat out;
  cv::erode(mask, out,
            cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(2 * radius + 1, 2 * radius + 1)),
            cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
  return out;
}

// The map's coverage near the decided outline, reshaped along the photo's own edges (a tail's
// fur, a wheel's rim) by a guided filter; `kept` gates it, so dropped scraps stay dropped.
cv::Mat refined_edge(const cv::Mat& grid_probability, const cv::Mat& kept, const cv::Mat& solid,
                     const RgbaImage& photo, cv::Size grid) {
  const cv::Mat rgba(photo.height, photo.width, CV_8UC4,
                     const_cast<std::uint8_t*>(photo.pixels.data()), photo.stride());
  cv::Mat rgb;
  cv::cvtColor(resized(rgba, grid), rgb, cv::COLOR_RGBA2RGB);
  cv::Mat source = coverage(grid_probability);
  source.setTo(0, ~grown(kept, kEdgeBand));
  source.setTo(255, solid);
  cv::Mat refined;
  cv::ximgproc::guidedFilter(rgb, source, refined, kGuideRadius, kGuideEps * 255 * 255);
  return refined;
}

// Each region decided: solid inside the outline, clear outside it, the refined coverage only
// in a thin band along it, where a pixel may truly be part subject and part background.
cv::Mat decided_alpha(const cv::Mat& refined, const cv::Mat& kept, const cv::Mat& solid) {
  cv::Mat out = refined.clone();
  out.setTo(255, solid);
  out.setTo(0, ~grown(kept, kEdgeBand));
  return out;
}

}  // namespace

SubjectEvidence clean_mask(cv::Mat& mask, const cv::Mat& probability) {
  SubjectEvidence evidence;
  const double area = static_cast<double>(mask.total());
  drop_strays(mask, probability, area, evidence);
  fill_small_holes(mask, probability);
  evidence.subject_share = cv::countNonZero(mask) / area;
  evidence.border_share = border_share(mask);
  return evidence;
}

SoftMask soft_mask_from_probability(const cv::Mat& probability, const RgbaImage& photo) {
  const cv::Size photo_size(photo.width, photo.height);
  const cv::Mat alpha = photo_alpha(photo);

  // Regions are judged on a grid small enough for label images, whatever the photo's size.
  const cv::Size grid = analysis_size(photo);
  cv::Mat grid_probability = resized(probability, grid);
  const cv::Mat opaque = resized(alpha, grid) >= 128;
  grid_probability.setTo(0, ~opaque);
  const cv::Mat decided = grid_probability > kSubjectThreshold;
  cv::Mat kept = decided.clone();
  SoftMask out;
  out.evidence = clean_mask(kept, grid_probability);
  const double opaque_share = cv::countNonZero(opaque) / static_cast<double>(opaque.total());
  if (opaque_share > 0) {
    out.evidence.subject_share /= opaque_share;
    out.evidence.main_share /= opaque_share;
    out.evidence.main_spread /= opaque_share;
  }

  // Where the photo itself turns transparent the subject is cut, not outlined: no band there.
  const cv::Mat solid = shrunk(kept | ~opaque, kEdgeBand) & kept;
  const cv::Mat refined = refined_edge(grid_probability, kept, solid, photo, grid);
  const cv::Mat grid_alpha = decided_alpha(refined, kept, solid);
  const cv::Mat full = resized(grid_alpha, photo_size);

  out.mask.width = photo.width;
  out.mask.height = photo.height;
  out.mask.alpha.resize(static_cast<std::size_t>(photo.width) *
                        static_cast<std::size_t>(photo.height));
  for (int y = 0; y < photo.height; ++y) {
    const std::uint8_t* v = full.ptr<std::uint8_t>(y);
    const std::uint8_t* a = alpha.ptr<std::uint8_t>(y);
    std::uint8_t* m =
        out.mask.alpha.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(photo.width);
    // A crop zoomed out leaves transparent margins: never subject.
    for (int x = 0; x < photo.width; ++x) m[x] = a[x] < 128 ? 0 : v[x];
  }
  return out;
}

}  // namespace morlix::render::cutout
