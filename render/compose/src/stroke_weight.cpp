/*
 * Renders each glyph's outline to an 8-bit coverage bitmap with FreeType and wraps that bitmap as
 * an OpenCV matrix without copying it. Ink area and contour length from every glyph add up in one
 * InkMeasure, and the weight is taken from the sums only at the end, so larger glyphs count for
 * more.
 */
#include "stroke_weight.hpp"

#include <opencv2/imgproc.hpp>
#include <vector>

namespace morlix::reveal {

void measure_ink(const cv::Mat& coverage, bool outer_shape, InkMeasure& into) {
  // A blank border keeps contours off the image's edge.
  cv::Mat ink;
  cv::copyMakeBorder(coverage, ink, 1, 1, 1, 1, cv::BORDER_CONSTANT, cv::Scalar(0));
  // Values of 128 and up become ink, which is the "at least half covered" rule.
  cv::threshold(ink, ink, 127, 255, cv::THRESH_BINARY);
  std::vector<std::vector<cv::Point>> contours;
  cv::findContours(ink, contours, outer_shape ? cv::RETR_EXTERNAL : cv::RETR_LIST,
                   cv::CHAIN_APPROX_NONE);
  // Filling the outer contours makes counters and holes count as ink area, while only the outer
  // edges add length.
  if (outer_shape) {
    ink.setTo(0);
    cv::drawContours(ink, contours, -1, cv::Scalar(255), cv::FILLED);
  }
  into.area += cv::countNonZero(ink);
  for (const auto& contour : contours) into.edges += cv::arcLength(contour, true);
}

double stroke_weight(FT_Face face, std::span<const unsigned> glyphs, bool outer_shape) {
  InkMeasure m;
  for (const unsigned id : glyphs) {
    // Glyph 0, failed loads, non-outline formats and failed renders are skipped, so they add
    // nothing to either sum.
    if (id == 0 || FT_Load_Glyph(face, id, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
        face->glyph->format != FT_GLYPH_FORMAT_OUTLINE ||
        FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) {
      continue;
    }
    const FT_Bitmap& bm = face->glyph->bitmap;
    if (bm.width == 0 || bm.rows == 0) continue;
    // The pitch is passed as the row step because bitmap rows may be padded past their width.
    const cv::Mat coverage(static_cast<int>(bm.rows), static_cast<int>(bm.width), CV_8U, bm.buffer,
                           static_cast<std::size_t>(bm.pitch));
    measure_ink(coverage, outer_shape, m);
  }
  return m.weight();
}

}  // namespace morlix::reveal
