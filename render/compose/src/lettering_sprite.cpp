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

// A round-capped stroker for outlines `width` pixels wide, centred on the glyph edge;
// empty when the look has no outline.
FtStroker make_stroker(FT_Library library, double width) {
  FT_Stroker raw = nullptr;
  if (width <= 0 || FT_Stroker_New(library, &raw) != 0) return {};
  FtStroker stroker(raw);
  FT_Stroker_Set(raw, static_cast<FT_Fixed>(std::lround(width / 2 * 64)), FT_STROKER_LINECAP_ROUND,
                 FT_STROKER_LINEJOIN_ROUND, 0);
  return stroker;
}

// Loads one placed glyph's outline into its face's slot; fallback letters are thickened to
// the lettering's weight first.
bool load_outline(LetteringFaces& faces, const PlacedGlyph& pg) {
  FT_Face face = faces.face(pg.face);
  if (FT_Load_Glyph(face, pg.glyph_id, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return false;
  if (pg.embolden > 0 && face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
    const auto grow = static_cast<FT_Pos>(std::lround(pg.embolden * 64));
    // Emboldening grows every side by half the strength; shift back so the
    // letter keeps its left side bearing and its baseline.
    FT_Outline_EmboldenXY(&face->glyph->outline, grow, grow / 2);
    FT_Outline_Translate(&face->glyph->outline, grow / 2, grow / 4);
  }
  return true;
}

// An emoji in its own colours, premultiplied RGBA (CV_32FC4) at line size.
struct ColourBitmap {
  int left = 0, top = 0;  // position in line pixels
  cv::Mat rgba;
};

// The emoji face's colour bitmap for `pg`, scaled to the line.
bool rasterise_emoji(FT_Face face, const PlacedGlyph& pg, ColourBitmap& out) {
  if (FT_Load_Glyph(face, pg.glyph_id, FT_LOAD_COLOR) != 0) return false;
  const FT_GlyphSlot slot = face->glyph;
  const FT_Bitmap& bm = slot->bitmap;
  if (bm.pixel_mode != FT_PIXEL_MODE_BGRA || bm.width == 0 || bm.rows == 0) return false;
  const cv::Mat bgra(static_cast<int>(bm.rows), static_cast<int>(bm.width), CV_8UC4, bm.buffer,
                     static_cast<std::size_t>(bm.pitch));
  cv::Mat rgba;
  cv::cvtColor(bgra, rgba, cv::COLOR_BGRA2RGBA);
  rgba.convertTo(rgba, CV_32FC4, 1.0 / 255.0);  // FreeType gives it premultiplied already
  const int width = std::max(1, static_cast<int>(std::lround(bm.width * pg.scale)));
  const int rows = std::max(1, static_cast<int>(std::lround(bm.rows * pg.scale)));
  cv::resize(rgba, out.rgba, cv::Size(width, rows), 0, 0, cv::INTER_AREA);
  out.left = static_cast<int>(std::lround(pg.x + slot->bitmap_left * pg.scale));
  out.top = static_cast<int>(std::lround(pg.y - slot->bitmap_top * pg.scale));
  return true;
}

// Coverage bitmaps of a whole line: the letters' fill and, with a stroker, their outline;
// emoji in colour.
struct LineBitmaps {
  std::vector<GlyphBitmap> fills, strokes;
  std::vector<ColourBitmap> colours;
  int glyph_count = 0;
  int missing_glyphs = 0;
};

// How fallback letters join hollow lettering: drawn as rings as wide as the lettering's own
// outline, with the look's outline around the ring.
struct HollowStrokers {
  FtStroker ring;     // empty when the lettering is not hollow
  FtStroker outline;  // the look's outline around a ring
};

LineBitmaps rasterise_line(LetteringFaces& faces, const ShapedLine& line, FT_Stroker stroker,
                           const HollowStrokers& hollow) {
  LineBitmaps out;
  for (const PlacedGlyph& pg : line.glyphs) {
    ++out.glyph_count;
    if (pg.glyph_id == 0) ++out.missing_glyphs;
    if (pg.face == kEmojiFace) {
      ColourBitmap emoji;
      if (rasterise_emoji(faces.face(pg.face), pg, emoji)) out.colours.push_back(std::move(emoji));
      continue;
    }
    if (!load_outline(faces, pg)) continue;
    FT_Glyph glyph = nullptr;
    if (FT_Get_Glyph(faces.face(pg.face)->glyph, &glyph) != 0) continue;
    FtGlyph owner(glyph);
    // A fallback face draws solid letters; in hollow lettering they are outlined to match.
    const bool ring = hollow.ring != nullptr && pg.face >= kFallbackFace;
    FT_Stroker fill_stroker = ring ? hollow.ring.get() : nullptr;
    FT_Stroker outline_stroker = ring ? hollow.outline.get() : stroker;
    GlyphBitmap bm;
    if (rasterise(glyph, fill_stroker, pg.x, pg.y, bm) && bm.width > 0)
      out.fills.push_back(std::move(bm));
    if (outline_stroker != nullptr && rasterise(glyph, outline_stroker, pg.x, pg.y, bm) &&
        bm.width > 0) {
      out.strokes.push_back(std::move(bm));
    }
  }
  return out;
}

// Where the line's ink lies and how the sprite frames it: padding for the glow and the
// drop shadow around the letters, and the line origin's place in the sprite.
struct SpriteFrame {
  int width = 0, height = 0;
  int ox = 0, oy = 0;  // line origin in sprite pixels
  int ink_x = 0, ink_y = 0, ink_width = 0, ink_height = 0;
};

SpriteFrame frame_line(const LineBitmaps& bitmaps, int glow_pad, int shadow_dy) {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -(1 << 30), y1 = -(1 << 30);
  for (const auto* list : {&bitmaps.fills, &bitmaps.strokes}) {
    for (const GlyphBitmap& g : *list) {
      x0 = std::min(x0, g.left);
      y0 = std::min(y0, g.top);
      x1 = std::max(x1, g.left + g.width);
      y1 = std::max(y1, g.top + g.rows);
    }
  }
  for (const ColourBitmap& c : bitmaps.colours) {
    x0 = std::min(x0, c.left);
    y0 = std::min(y0, c.top);
    x1 = std::max(x1, c.left + c.rgba.cols);
    y1 = std::max(y1, c.top + c.rgba.rows);
  }
  const int pad_x = glow_pad + 2;
  const int pad_top = glow_pad + 2;
  const int pad_bottom = std::max(glow_pad, shadow_dy) + 2;
  SpriteFrame f;
  f.width = x1 - x0 + 2 * pad_x;
  f.height = y1 - y0 + pad_top + pad_bottom;
  f.ox = pad_x - x0;
  f.oy = pad_top - y0;
  f.ink_x = pad_x;
  f.ink_y = pad_top;
  f.ink_width = x1 - x0;
  f.ink_height = y1 - y0 + std::max(shadow_dy, 0);
  return f;
}

// A soft glow around `shape`; a wide blur at a quarter of the size looks the same and
// costs a sixteenth.
cv::Mat glow_of(const cv::Mat& shape, double sigma) {
  cv::Mat small, glow;
  cv::resize(shape, small, cv::Size(std::max(1, shape.cols / 4), std::max(1, shape.rows / 4)), 0, 0,
             cv::INTER_AREA);
  cv::GaussianBlur(small, small, cv::Size(0, 0), sigma / 4);
  cv::resize(small, glow, shape.size(), 0, 0, cv::INTER_LINEAR);
  return glow;
}

// The line's planes (CV_32F coverage) and what the look lays under them.
struct LinePlanes {
  cv::Mat fill, stroke, shape, glow;
  cv::Mat colour;  // emoji, premultiplied RGBA (CV_32FC4)
  int shadow_dy = 0;
};

void over(float* acc, const Rgb& c, float a) {
  if (a <= 0) return;
  const float keep = 1.0f - a;
  acc[0] = c.r / 255.0f * a + acc[0] * keep;
  acc[1] = c.g / 255.0f * a + acc[1] * keep;
  acc[2] = c.b / 255.0f * a + acc[2] * keep;
  acc[3] = a + acc[3] * keep;
}

// Shadow, glow, outline and fill, back to front, into premultiplied RGBA.
void paint(Sprite& sprite, const LinePlanes& planes, const LetteringLook& look) {
  const int width = planes.fill.cols;
  const int height = planes.fill.rows;
  sprite.width = width;
  sprite.height = height;
  sprite.px.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
  const int shadow_dy = planes.shadow_dy;
  for (int y = 0; y < height; ++y) {
    const float* f = planes.fill.ptr<float>(y);
    const float* s = planes.stroke.ptr<float>(y);
    const float* shadow_row =
        (shadow_dy > 0 && y - shadow_dy >= 0) ? planes.shape.ptr<float>(y - shadow_dy) : nullptr;
    const float* g = planes.glow.empty() ? nullptr : planes.glow.ptr<float>(y);
    for (int x = 0; x < width; ++x) {
      float acc[4] = {0, 0, 0, 0};
      if (shadow_row != nullptr) over(acc, look.shadow, shadow_row[x]);
      if (g != nullptr)
        over(acc, look.glow, std::min(1.0f, g[x] * static_cast<float>(look.glow_alpha)));
      // The outline sits under the fill, so a heavy stroke never eats thin letters.
      over(acc, look.stroke, s[x]);
      over(acc, look.fill, f[x]);
      const float* e = &planes.colour.ptr<float>(y)[x * 4];
      if (e[3] > 0) {
        for (int c = 0; c < 4; ++c) acc[c] = e[c] + acc[c] * (1 - e[3]);
      }
      std::uint8_t* px = &sprite.px[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                     static_cast<std::size_t>(x)) *
                                    4];
      for (int c = 0; c < 4; ++c) {
        px[c] = static_cast<std::uint8_t>(std::lround(std::clamp(acc[c], 0.0f, 1.0f) * 255.0f));
      }
    }
  }
  find_spans(sprite);
}

LetteringSprite draw(LetteringFaces& faces, std::u32string_view text, double pixel_size,
                     const LetteringLook& theme_look, const LetteringMetrics& metrics) {
  const LetteringLook look = legible_look(theme_look, metrics.hollow);
  LetteringSprite result;
  result.pixel_size = pixel_size;
  const ShapedLine line = faces.shape(text, pixel_size, metrics.spacing_em);
  const double css = pixel_size / metrics.preview_px;
  const int shadow_dy = static_cast<int>(std::lround(look.shadow_dy_css * css));
  const double glow_sigma = look.glow_blur_css * css / 2.0;

  const double stroke_px = look.stroke_css * css;
  const FtStroker stroker = make_stroker(faces.library(), stroke_px);
  HollowStrokers hollow;
  if (metrics.hollow) {
    const double ring_px = std::max(1.0, faces.line_em() * pixel_size);
    hollow.ring = make_stroker(faces.library(), ring_px);
    hollow.outline = make_stroker(faces.library(), ring_px + stroke_px);
  }
  const LineBitmaps bitmaps = rasterise_line(faces, line, stroker.get(), hollow);
  result.glyph_count = bitmaps.glyph_count;
  result.missing_glyphs = bitmaps.missing_glyphs;
  if (bitmaps.fills.empty() && bitmaps.strokes.empty() && bitmaps.colours.empty()) return result;

  const SpriteFrame f = frame_line(bitmaps, static_cast<int>(std::ceil(glow_sigma * 3)), shadow_dy);
  result.ink_x = f.ink_x;
  result.ink_y = f.ink_y;
  result.ink_width = f.ink_width;
  result.ink_height = f.ink_height;

  LinePlanes planes;
  planes.fill = cv::Mat::zeros(f.height, f.width, CV_32F);
  planes.stroke = cv::Mat::zeros(f.height, f.width, CV_32F);
  for (const GlyphBitmap& g : bitmaps.fills) stamp(planes.fill, g, f.ox, f.oy);
  for (const GlyphBitmap& g : bitmaps.strokes) stamp(planes.stroke, g, f.ox, f.oy);
  planes.colour = cv::Mat::zeros(f.height, f.width, CV_32FC4);
  for (const ColourBitmap& c : bitmaps.colours) {
    cv::Mat target = planes.colour(cv::Rect(c.left + f.ox, c.top + f.oy, c.rgba.cols, c.rgba.rows));
    cv::Mat alpha;
    cv::extractChannel(c.rgba, alpha, 3);
    cv::Mat keep;
    cv::merge(std::vector<cv::Mat>(4, 1.0 - alpha), keep);
    target = c.rgba + target.mul(keep);
  }
  planes.shape = cv::max(planes.fill, planes.stroke);
  if (!bitmaps.colours.empty()) {
    // Emoji cast the same shadow and glow as the letters.
    cv::Mat emoji_alpha;
    cv::extractChannel(planes.colour, emoji_alpha, 3);
    planes.shape = cv::max(planes.shape, emoji_alpha);
  }
  if (glow_sigma > 0 && look.glow_alpha > 0) planes.glow = glow_of(planes.shape, glow_sigma);
  planes.shadow_dy = shadow_dy;
  paint(result.sprite, planes, look);
  return result;
}

}  // namespace

LetteringSprite render_lettering(LetteringFaces& faces, std::u32string_view text, double pixel_size,
                                 int max_width, const LetteringLook& look,
                                 const LetteringMetrics& metrics) {
  // A long line is first drawn about as wide as it may be, as shaping (cheap) tells, not
  // at full size many times wider.
  double first = pixel_size;
  const double advance = faces.shape(text, pixel_size, metrics.spacing_em).advance;
  if (advance > max_width) first = pixel_size * max_width / advance;
  LetteringSprite out = draw(faces, text, first, look, metrics);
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
