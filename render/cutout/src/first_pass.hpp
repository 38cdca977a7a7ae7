#pragma once
// A quick pass at a smaller network input, kept only when its mask looks sure of itself;
// otherwise the full-size pass decides, exactly as if it had been the only one.
#include <opencv2/core.hpp>

#include "isnet_model.hpp"
#include "mask_cleanup.hpp"

namespace morlix::render::cutout {

// Share of the network's subject (probability >= 0.5) that it left undecided (0.25 .. 0.75).
// Small inputs that lose a part (a dark helmet) or merge two people show it here.
double undecided_share(const cv::Mat& probability);

// Whether a small pass may be wrong where the full pass would not: no clear subject, anything
// beside it, a small subject or several, or an unsure network.
bool first_pass_doubtful(const cv::Mat& probability, const SoftMask& soft);

struct Cut {
  SoftMask soft;
  bool clear = false;  // a subject worth a video
  int input_size = 0;  // of the pass whose mask this is
};

// One pass at `full_size`, or first one at `first_size` (0 for none) with the full pass as
// its fallback. The network's exceptions pass through.
Cut cut_with_first_pass(IsnetModel& model, const RgbaImage& photo, int first_size, int full_size);

}  // namespace morlix::render::cutout
