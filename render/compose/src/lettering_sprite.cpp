#include "lettering_sprite.hpp"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

namespace morlix::reveal {
namespace {

struct GlyphBitmap {
  int left = 0;  // position in line pixels
  int top = 0;
  int width = 0;
  int rows = 0;
  std::vector<std::uint8_t> alpha;
};

// Renders a (possibly stroked) glyph to a coverage bitmap at pen position (x, y).
bool rasterise(FT_Glyph source, FT_Stroker stroker, double x, double y, GlyphBitmap& out) {
  FT_Glyph copy = nullptr;
  if (FT_Glyph_Copy(source, &copy) != 0) return false;
  FtGlyph owner(copy);
  if (stroker != nullptr) {
    if (copy->format != FT_GLYPH_FORMAT_OUTLINE) return false;
    FT_Glyph stroked = owner.release();
    if (FT_Glyph_Stroke(&stroked, stroker, 1) != 0) return false;
    owner.reset(stroked);
  }
  const double fx = std::floor(x);
  const double fy = std::floor(y);
  FT_Vector origin{static_cast<FT_Pos>(std::lround((x - fx) * 64)),
                   static_cast<FT_Pos>(-std::lround((y - fy) * 64))};
  FT_Glyph bitmap_glyph = owner.release();
  if (FT_Glyph_To_Bitmap(&bitmap_glyph, FT_RENDER_MODE_NORMAL, &origin, 1) != 0) {
    owner.reset(bitmap_glyph);
    return false;
  }
  owner.reset(bitmap_glyph);
  auto* bg = reinterpret_cast<FT_BitmapGlyph>(bitmap_glyph);
  const FT_Bitmap& bm = bg->bitmap;
  out.left = static_cast<int>(fx) + bg->left;
  out.top = static_cast<int>(fy) - bg->top;
  out.width = static_cast<int>(bm.width);
  out.rows = static_cast<int>(bm.rows);
  out.alpha.assign(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.rows), 0);
  for (int r = 0; r < out.rows; ++r) {
    const unsigned char* src = bm.buffer + static_cast<std::ptrdiff_t>(r) * bm.pitch;
    std::copy(src, src + out.width, out.alpha.begin() + static_cast<std::ptrdiff_t>(r) * out.width);
  }
  return true;
}

struct Planes {
  int width = 0, height = 0;
  cv::Mat fill, stroke;  // CV_32F coverage 0..1
};

void stamp(cv::Mat& plane, const GlyphBitmap& g, int ox, int oy) {
  for (int r = 0; r < g.rows; ++r) {
    float* row = plane.ptr<float>(g.top + oy + r);
    for (int c = 0; c < g.width; ++c) {
      const float v = g.alpha[static_cast<std::size_t>(r * g.width + c)] / 255.0f;
      float& dst = row[g.left + ox + c];
      dst = std::max(dst, v);
    }
  }
}

LetteringSprite draw(LetteringFaces& faces, std::u32string_view text, double pixel_size,
                     const LetteringLook& look, const LetteringMetrics& metrics) {
  LetteringSprite result;
  result.pixel_size = pixel_size;
  const ShapedLine line = faces.shape(text, pixel_size, metrics.spacing_em);
  const double css = pixel_size / metrics.preview_px;
  const double stroke_width = look.stroke_css * css;
  const int shadow_dy = static_cast<int>(std::lround(look.shadow_dy_css * css));
  const double glow_sigma = look.glow_blur_css * css / 2.0;

  FT_Stroker raw_stroker = nullptr;
  FtStroker stroker;
  if (stroke_width > 0 && FT_Stroker_New(faces.library(), &raw_stroker) == 0) {
    stroker.reset(raw_stroker);
    FT_Stroker_Set(raw_stroker, static_cast<FT_Fixed>(std::lround(stroke_width / 2 * 64)),
                   FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND, 0);
  }

  std::vector<GlyphBitmap> fills, strokes;
  for (const PlacedGlyph& pg : line.glyphs) {
    ++result.glyph_count;
    if (pg.glyph_id == 0) ++result.missing_glyphs;
    FT_Face face = faces.face(pg.face);
    if (FT_Load_Glyph(face, pg.glyph_id, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) continue;
    if (pg.face == 1 && faces.fallback_embolden() > 0 &&
        face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
      const auto grow =
          static_cast<FT_Pos>(std::lround(faces.fallback_embolden() * pixel_size * 64));
      // Emboldening grows every side by half the strength; shift back so the
      // letter keeps its left side bearing and its baseline.
      FT_Outline_EmboldenXY(&face->glyph->outline, grow, grow / 2);
      FT_Outline_Translate(&face->glyph->outline, grow / 2, grow / 4);
    }
    FT_Glyph glyph = nullptr;
    if (FT_Get_Glyph(face->glyph, &glyph) != 0) continue;
    FtGlyph owner(glyph);
    GlyphBitmap bm;
    if (rasterise(glyph, nullptr, pg.x, pg.y, bm) && bm.width > 0) fills.push_back(std::move(bm));
    if (stroker && rasterise(glyph, stroker.get(), pg.x, pg.y, bm) && bm.width > 0) {
      strokes.push_back(std::move(bm));
    }
  }
  if (fills.empty() && strokes.empty()) return result;

  int x0 = 1 << 30, y0 = 1 << 30, x1 = -(1 << 30), y1 = -(1 << 30);
  for (const auto* list : {&fills, &strokes}) {
    for (const GlyphBitmap& g : *list) {
      x0 = std::min(x0, g.left);
      y0 = std::min(y0, g.top);
      x1 = std::max(x1, g.left + g.width);
      y1 = std::max(y1, g.top + g.rows);
    }
  }
  const int glow_pad = static_cast<int>(std::ceil(glow_sigma * 3));
  const int pad_x = glow_pad + 2;
  const int pad_top = glow_pad + 2;
  const int pad_bottom = std::max(glow_pad, shadow_dy) + 2;
  const int width = x1 - x0 + 2 * pad_x;
  const int height = y1 - y0 + pad_top + pad_bottom;
  const int ox = pad_x - x0;
  const int oy = pad_top - y0;
  result.ink_x = pad_x;
  result.ink_y = pad_top;
  result.ink_width = x1 - x0;
  result.ink_height = y1 - y0 + std::max(shadow_dy, 0);

  cv::Mat fill = cv::Mat::zeros(height, width, CV_32F);
  cv::Mat stroke = cv::Mat::zeros(height, width, CV_32F);
  for (const GlyphBitmap& g : fills) stamp(fill, g, ox, oy);
  for (const GlyphBitmap& g : strokes) stamp(stroke, g, ox, oy);
  cv::Mat shape = cv::max(fill, stroke);
  cv::Mat glow;
  if (glow_sigma > 0 && look.glow_alpha > 0) {
    // A wide blur at a quarter of the size looks the same and costs a sixteenth.
    cv::Mat small;
    cv::resize(shape, small, cv::Size(std::max(1, width / 4), std::max(1, height / 4)), 0, 0,
               cv::INTER_AREA);
    cv::GaussianBlur(small, small, cv::Size(0, 0), glow_sigma / 4);
    cv::resize(small, glow, shape.size(), 0, 0, cv::INTER_LINEAR);
  }

  result.sprite.width = width;
  result.sprite.height = height;
  result.sprite.px.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4,
                          0);
  auto over = [](float* acc, const Rgb& c, float a) {
    if (a <= 0) return;
    const float keep = 1.0f - a;
    acc[0] = c.r / 255.0f * a + acc[0] * keep;
    acc[1] = c.g / 255.0f * a + acc[1] * keep;
    acc[2] = c.b / 255.0f * a + acc[2] * keep;
    acc[3] = a + acc[3] * keep;
  };
  for (int y = 0; y < height; ++y) {
    const float* f = fill.ptr<float>(y);
    const float* s = stroke.ptr<float>(y);
    const float* shadow_row =
        (shadow_dy > 0 && y - shadow_dy >= 0) ? shape.ptr<float>(y - shadow_dy) : nullptr;
    const float* g = glow.empty() ? nullptr : glow.ptr<float>(y);
    for (int x = 0; x < width; ++x) {
      float acc[4] = {0, 0, 0, 0};
      if (shadow_row != nullptr) over(acc, look.shadow, shadow_row[x]);
      if (g != nullptr)
        over(acc, look.glow, std::min(1.0f, g[x] * static_cast<float>(look.glow_alpha)));
      // The outline sits under the fill, so a heavy stroke never eats thin letters.
      over(acc, look.stroke, s[x]);
      over(acc, look.fill, f[x]);
      std::uint8_t* px =
          &result.sprite.px[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                             static_cast<std::size_t>(x)) *
                            4];
      for (int c = 0; c < 4; ++c) {
        px[c] = static_cast<std::uint8_t>(std::lround(std::clamp(acc[c], 0.0f, 1.0f) * 255.0f));
      }
    }
  }
  find_spans(result.sprite);
  return result;
}

}  // namespace

LetteringSprite render_lettering(LetteringFaces& faces, std::u32string_view text, double pixel_size,
                                 int max_width, const LetteringLook& look,
                                 const LetteringMetrics& metrics) {
  LetteringSprite out = draw(faces, text, pixel_size, look, metrics);
  // Everything in the sprite grows with the size, so one proportional step lands
  // close; a few more absorb rounding.
  for (int attempt = 0; attempt < 4 && out.sprite.width > max_width; ++attempt) {
    const double size =
        out.pixel_size * (max_width / static_cast<double>(out.sprite.width)) * 0.995;
    out = draw(faces, text, size, look, metrics);
  }
  return out;
}

}  // namespace morlix::reveal
