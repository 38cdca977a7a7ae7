#pragma once
// Turns the network's probability map into the photo-sized subject mask.
#include <opencv2/core.hpp>

#include "morlix/render/image.hpp"

namespace morlix::render::cutout {

inline constexpr float kSubjectThreshold = 0.5f;

// Bilinear to the photo's size, threshold, then drop fragments and fill small holes.
// Pixels the photo itself marks transparent are background whatever the map says.
Mask mask_from_probability(const cv::Mat& probability, const RgbaImage& photo);

// Keeps connected subject regions of a useful size and closes small enclosed holes.
void clean_mask(cv::Mat& mask);

}  // namespace morlix::render::cutout
