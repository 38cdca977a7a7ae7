#pragma once
// Edge colours cleaned of the old background: where the cut-out is partly covered, the
// photo's pixel mixes subject and background, and the mix would carry a fringe of the old
// background onto the new one.
#include <opencv2/core.hpp>

namespace morlix::reveal {

// `rgba` (CV_8UC4, straight colour; its alpha channel is ignored) and `alpha` (CV_8UC1) of
// the same size. Where 0 < alpha < 255 the colour becomes the estimated subject colour;
// elsewhere it is left exactly as it was. After blur-fusion estimation (Forte and Pitié, 2021):
// local means of subject and background colour, then the compositing equation solved for
// the subject. One pass on 8-bit local means, so it costs two small blurs.
void estimate_foreground(cv::Mat& rgba, const cv::Mat& alpha);

}  // namespace morlix::reveal
