#pragma once
// Edge colours cleaned of the old background: where the cut-out is partly covered, the
// photo's pixel mixes subject and background, and the mix would carry a fringe of the old
// background onto the new one.
#include <opencv2/core.hpp>

namespace morlix::reveal {

// `rgb` (CV_8UC3 or CV_8UC4, straight colour) and `alpha` (CV_8UC1) of the same size; the
// colour channels are replaced by the estimated subject colour where 0 < alpha < 255, and
// left exactly as they are where alpha is 255. Blur-fusion estimation (Forte and Pitié, 2021):
// two passes of local means of subject and background, then the compositing equation.
void estimate_foreground(cv::Mat& rgb, const cv::Mat& alpha);

}  // namespace morlix::reveal
