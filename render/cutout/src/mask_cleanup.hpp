#pragma once
// Turns the network's probability map into the photo-sized subject mask: soft, anti-aliased
// edges from the map itself, with stray regions dropped and small holes filled.
#include <opencv2/core.hpp>

#include "morlix/render/image.hpp"

namespace morlix::render::cutout {

// Where a pixel counts as subject when regions are found; the soft edge is centred on it.
inline constexpr float kSubjectThreshold = 0.5f;

// What the clean-up saw, for deciding whether the photo has a clear subject. Shares are of
// the photo's opaque area.
struct SubjectEvidence {
  double subject_share = 0;    // everything kept
  double main_share = 0;       // the largest region
  double main_confidence = 0;  // mean probability inside the largest region (0.5 .. 1)
  double main_solidity = 0;    // the largest region's area over its convex hull's
  double main_spread = 0;      // the largest region's convex hull, as a share of the photo
  double main_bulk = 0;        // its widest inscribed circle's radius over the photo's side
  double border_share = 0;     // share of the photo's outline the kept subject covers
  int regions = 0;             // regions above the size floor before the clean-up
};

// Keeps the subject's regions of a 0/255 decision mask and fills its small enclosed holes.
// `probability` (CV_32F, same size) weighs the evidence; without it confidence reads 1.
SubjectEvidence clean_mask(cv::Mat& mask, const cv::Mat& probability = cv::Mat());

struct SoftMask {
  Mask mask;
  SubjectEvidence evidence;
};

// The map brought to the photo's size without thresholding, so edges keep the network's
// anti-aliasing; regions are judged on a grid of at most kAnalysisSide pixels a side.
// Pixels the photo itself marks transparent are background whatever the map says.
SoftMask soft_mask_from_probability(const cv::Mat& probability, const RgbaImage& photo);

inline Mask mask_from_probability(const cv::Mat& probability, const RgbaImage& photo) {
  return soft_mask_from_probability(probability, photo).mask;
}

inline constexpr int kAnalysisSide = 1024;

}  // namespace morlix::render::cutout
