#pragma once
// How heavy a face's letters are, measured the same way for any script, so a fallback
// face can be thickened to the lettering's weight.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <opencv2/core.hpp>
#include <span>

namespace morlix::reveal {

// The mean stroke width, in pixels, of `glyphs` drawn by `face` at its current size: twice
// the ink's area over the length of its edges, which for a stroke of any shape is its width.
// With `outer_shape` holes count as ink, so a hollow face is measured by the letters it
// outlines (used on capitals without counters). 0 when nothing could be drawn.
double stroke_weight(FT_Face face, std::span<const unsigned> glyphs, bool outer_shape);

// The same measure on coverage images (CV_8U, ink where at least half covered), summed
// over all of them.
struct InkMeasure {
  double area = 0;
  double edges = 0;
  double weight() const { return edges > 0 ? 2 * area / edges : 0.0; }
};
void measure_ink(const cv::Mat& coverage, bool outer_shape, InkMeasure& into);

}  // namespace morlix::reveal
