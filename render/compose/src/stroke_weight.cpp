#include "stroke_weight.hpp"

#include <opencv2/imgproc.hpp>
#include <vector>

namespace morlix::reveal {

double stroke_weight(FT_Face face, std::span<const unsigned> glyphs, bool outer_shape) {
  double area = 0;
  double edges = 0;
  for (const unsigned id : glyphs) {
    if (id == 0 || FT_Load_Glyph(face, id, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
        face->glyph->format != FT_GLYPH_FORMAT_OUTLINE ||
        FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) {
      continue;
    }
    const FT_Bitmap& bm = face->glyph->bitmap;
    if (bm.width == 0 || bm.rows == 0) continue;
    // A blank border keeps contours off the image's edge.
    cv::Mat ink =
        cv::Mat::zeros(static_cast<int>(bm.rows) + 2, static_cast<int>(bm.width) + 2, CV_8U);
    for (unsigned r = 0; r < bm.rows; ++r) {
      const unsigned char* src = bm.buffer + static_cast<std::ptrdiff_t>(r) * bm.pitch;
      auto* dst = ink.ptr<std::uint8_t>(static_cast<int>(r) + 1) + 1;
      for (unsigned c = 0; c < bm.width; ++c) dst[c] = src[c] >= 128 ? 255 : 0;
    }
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(ink, contours, outer_shape ? cv::RETR_EXTERNAL : cv::RETR_LIST,
                     cv::CHAIN_APPROX_NONE);
    if (outer_shape) {
      ink.setTo(0);
      cv::drawContours(ink, contours, -1, cv::Scalar(255), cv::FILLED);
    }
    area += cv::countNonZero(ink);
    for (const auto& contour : contours) edges += cv::arcLength(contour, true);
  }
  return edges > 0 ? 2 * area / edges : 0.0;
}

}  // namespace morlix::reveal
