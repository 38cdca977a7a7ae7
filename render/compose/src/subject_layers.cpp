#include "subject_layers.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <opencv2/imgproc.hpp>

#include "foreground_colour.hpp"
#include "morlix/reveal/timeline.hpp"

namespace morlix::reveal {
namespace {

constexpr int kHaloPad = 48;  // room for the halo around the subject in the sprites
constexpr double kBobAmplitude = 9;
constexpr double kBobPeriod = 2.2;
// While the silhouette waits for the reveal it also drifts slowly sideways, out of step with
// the bob, so it floats rather than nods; whole pixels, so the frames stay cheap to draw, and
// less than an anchored edge's reach past the frame.
constexpr double kDriftPx = 6;
constexpr double kDriftPeriod = 3.1;  // seconds
// A cut edge that cannot stand on the frame's edge fades out over this share of the
// subject, so no straight edge floats in the picture.
constexpr double kFadeShare = 0.1;
constexpr int kMinFade = 24;
// How much of a photo edge the subject must cover to count as cut off there; a hair tip
// grazing the edge does not.
constexpr double kContactShare = 0.02;

double ease_out_back(double u) {
  constexpr double c1 = 1.9;
  constexpr double c3 = c1 + 1;
  const double v = u - 1;
  return 1 + c3 * v * v * v + c1 * v * v;
}

cv::Vec3f halo_colour(render::Theme theme) {
  switch (theme) {
    case render::Theme::gold:
      return {1.0f, 0.9f, 0.6f};
    case render::Theme::neon:
      return {1.0f, 0.35f, 0.85f};
    case render::Theme::classic:
    default:
      return {1.0f, 1.0f, 1.0f};
  }
}

// Read-only OpenCV headers over the scene's buffers.
cv::Mat rgba_view(const render::RgbaImage& image) {
  return cv::Mat(image.height, image.width, CV_8UC4,
                 const_cast<std::uint8_t*>(image.pixels.data()));
}
cv::Mat mask_view(const render::Mask& mask) {
  return cv::Mat(mask.height, mask.width, CV_8UC1, const_cast<std::uint8_t*>(mask.alpha.data()));
}

SubjectPlacement placement_for(const SubjectFootprint& footprint, const RevealLayout& layout) {
  SubjectPlacement place;
  place.scale = layout.scale;
  place.crop_x = footprint.box.x;
  place.crop_y = footprint.box.y;
  place.pad = kHaloPad;
  const int inner_w = std::max(1, static_cast<int>(std::lround(footprint.box.width * place.scale)));
  const int inner_h =
      std::max(1, static_cast<int>(std::lround(footprint.box.height * place.scale)));
  place.sprite_width = inner_w + 2 * place.pad;
  place.sprite_height = inner_h + 2 * place.pad;
  place.rest_x = static_cast<int>(std::lround(layout.subject_x)) - place.pad;
  place.rest_y = static_cast<int>(std::lround(layout.subject_y)) - place.pad;
  place.anchored = layout.anchored;
  return place;
}

cv::Mat blank_sprite(Sprite& sprite, cv::Size size) {
  sprite.width = size.width;
  sprite.height = size.height;
  sprite.px.assign(static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height) * 4,
                   0);
  return cv::Mat(size, CV_8UC4, sprite.px.data());
}

// Cubic when enlarging keeps edges smooth; area averaging when shrinking keeps them clean.
void resize_to(const cv::Mat& src, cv::Mat& dst, cv::Size size, double scale) {
  cv::resize(src, dst, size, 0, 0, scale < 1 ? cv::INTER_AREA : cv::INTER_CUBIC);
}

// An enlarged cut-out's edge ramp spreads over `scale` frame pixels and looks blurred; steepened
// by the same factor about its middle, it is back to about one pixel wide, still smooth.
void crisp_edge(cv::Mat& alpha, double scale) {
  if (scale <= 1.05) return;
  cv::Mat lut(1, 256, CV_8U);
  for (int v = 0; v < 256; ++v) {
    lut.at<std::uint8_t>(v) =
        static_cast<std::uint8_t>(std::clamp(std::lround((v - 127.5) * scale + 127.5), 0L, 255L));
  }
  cv::LUT(alpha, lut, alpha);
}

// Multiplies `alpha` by a ramp toward each floating edge of the subject's box.
void fade_floating_edges(cv::Mat& alpha, unsigned floating) {
  if (floating == 0) return;
  const int fade_x = std::max(kMinFade, static_cast<int>(alpha.cols * kFadeShare));
  const int fade_y = std::max(kMinFade, static_cast<int>(alpha.rows * kFadeShare));
  auto ramp = [](int distance, int length) {
    return std::clamp((distance + 0.5) / length, 0.0, 1.0);
  };
  for (int y = 0; y < alpha.rows; ++y) {
    double wy = 1;
    if ((floating & kTop) != 0) wy = std::min(wy, ramp(y, fade_y));
    if ((floating & kBottom) != 0) wy = std::min(wy, ramp(alpha.rows - 1 - y, fade_y));
    std::uint8_t* a = alpha.ptr<std::uint8_t>(y);
    for (int x = 0; x < alpha.cols; ++x) {
      double w = wy;
      if ((floating & kLeft) != 0) w = std::min(w, ramp(x, fade_x));
      if ((floating & kRight) != 0) w = std::min(w, ramp(alpha.cols - 1 - x, fade_x));
      a[x] = static_cast<std::uint8_t>(std::lround(a[x] * w));
    }
  }
}

// The colour cut-out at its on-screen size, premultiplied, edges cleaned of the old background.
void draw_colour(SubjectLayers& layers, const render::Scene& scene, const cv::Rect& box,
                 cv::Rect inner, unsigned floating) {
  cv::Mat straight;
  cv::Mat alpha;
  const cv::Mat rgba = rgba_view(*scene.photo)(box);
  resize_to(rgba, straight, inner.size(), layers.place.scale);
  resize_to(mask_view(*scene.mask)(box), alpha, inner.size(), layers.place.scale);
  crisp_edge(alpha, layers.place.scale);
  fade_floating_edges(alpha, floating);
  estimate_foreground(straight, alpha);
  cv::Mat sprite = blank_sprite(layers.colour, inner.size() + cv::Size(2, 2) * layers.place.pad);
  for (int y = 0; y < inner.height; ++y) {
    const std::uint8_t* s = straight.ptr<std::uint8_t>(y);
    const std::uint8_t* a = alpha.ptr<std::uint8_t>(y);
    std::uint8_t* d = sprite.ptr<std::uint8_t>(y + inner.y) + inner.x * 4;
    for (int x = 0; x < inner.width; ++x) {
      const std::uint32_t al = a[x];
      for (int c = 0; c < 3; ++c) {
        const std::uint32_t v = s[x * 4 + c] * al + 128;
        d[x * 4 + c] = static_cast<std::uint8_t>((v + (v >> 8)) >> 8);
      }
      d[x * 4 + 3] = static_cast<std::uint8_t>(al);
    }
  }
}

// Black, premultiplied: only the alpha channel carries anything. Returns that alpha.
cv::Mat draw_silhouette(SubjectLayers& layers, const render::Scene& scene, const cv::Rect& box,
                        cv::Rect inner, unsigned floating) {
  cv::Mat source_alpha;
  cv::extractChannel(rgba_view(*scene.silhouette)(box), source_alpha, 3);
  const cv::Size full = inner.size() + cv::Size(2, 2) * layers.place.pad;
  cv::Mat alpha = cv::Mat::zeros(full, CV_8UC1);
  cv::Mat alpha_inner = alpha(inner);
  resize_to(source_alpha, alpha_inner, inner.size(), layers.place.scale);
  crisp_edge(alpha_inner, layers.place.scale);
  fade_floating_edges(alpha_inner, floating);
  cv::Mat sprite = blank_sprite(layers.silhouette, full);
  cv::insertChannel(alpha, sprite, 3);
  return alpha;
}

// The outline grown and softened, strongest right at the edge.
void draw_halo(SubjectLayers& layers, const cv::Mat& silhouette_alpha, render::Theme theme) {
  cv::Mat halo_a;
  cv::dilate(silhouette_alpha, halo_a,
             cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(17, 17)));
  cv::GaussianBlur(halo_a, halo_a, cv::Size(0, 0), 11);
  halo_a.convertTo(halo_a, CV_8U, 1.3);
  halo_a.convertTo(halo_a, CV_8U, 0.9);
  cv::Mat halo = blank_sprite(layers.halo, silhouette_alpha.size());
  const cv::Vec3f hc = halo_colour(theme);
  for (int y = 0; y < halo.rows; ++y) {
    const std::uint8_t* a = halo_a.ptr<std::uint8_t>(y);
    std::uint8_t* p = halo.ptr<std::uint8_t>(y);
    for (int x = 0; x < halo.cols; ++x) {
      for (int c = 0; c < 3; ++c) p[x * 4 + c] = static_cast<std::uint8_t>(a[x] * hc[c]);
      p[x * 4 + 3] = a[x];
    }
  }
}

// Columns (or rows) of one photo edge that the subject covers.
int contact(const cv::Mat& band, bool along_rows) {
  cv::Mat any;
  cv::reduce(band >= 128, any, along_rows ? 0 : 1, cv::REDUCE_MAX);
  return cv::countNonZero(any);
}

}  // namespace

render::Status check_subject_scene(const render::Scene& scene) {
  if (scene.photo == nullptr || scene.mask == nullptr || scene.silhouette == nullptr) {
    return render::fail(render::ErrorCode::internal,
                        "The scene is missing its photo, mask or silhouette.");
  }
  const render::RgbaImage& photo = *scene.photo;
  const render::Mask& mask = *scene.mask;
  const render::RgbaImage& silhouette = *scene.silhouette;
  const auto pixels =
      static_cast<std::size_t>(photo.width) * static_cast<std::size_t>(photo.height);
  if (photo.width <= 0 || photo.height <= 0 || mask.width != photo.width ||
      mask.height != photo.height || silhouette.width != photo.width ||
      silhouette.height != photo.height || photo.pixels.size() != pixels * 4 ||
      silhouette.pixels.size() != photo.pixels.size() || mask.alpha.size() != pixels) {
    return render::fail(render::ErrorCode::internal,
                        "The photo, mask and silhouette do not have matching sizes.");
  }
  return {};
}

std::optional<SubjectFootprint> find_footprint(const render::Mask& mask) {
  const cv::Mat solid = mask_view(mask) >= 128;
  std::vector<cv::Point> points;
  cv::findNonZero(solid, points);
  if (points.empty()) return std::nullopt;
  const cv::Rect box = cv::boundingRect(points);
  SubjectFootprint f;
  f.box = {box.x, box.y, box.width, box.height};
  const int rows = std::max(2, mask.height / 100);
  const int cols = std::max(2, mask.width / 100);
  const int min_x = std::max(3, static_cast<int>(mask.width * kContactShare));
  const int min_y = std::max(3, static_cast<int>(mask.height * kContactShare));
  if (contact(solid.rowRange(0, rows), true) >= min_x) f.touches |= kTop;
  if (contact(solid.rowRange(mask.height - rows, mask.height), true) >= min_x) f.touches |= kBottom;
  if (contact(solid.colRange(0, cols), false) >= min_y) f.touches |= kLeft;
  if (contact(solid.colRange(mask.width - cols, mask.width), false) >= min_y) f.touches |= kRight;
  return f;
}

SubjectLayers build_subject_layers(const render::Scene& scene, const SubjectFootprint& footprint,
                                   const RevealLayout& layout) {
  SubjectLayers layers;
  layers.place = placement_for(footprint, layout);
  const SubjectPlacement& place = layers.place;
  const cv::Rect box(footprint.box.x, footprint.box.y, footprint.box.width, footprint.box.height);
  const cv::Rect inner(place.pad, place.pad, place.sprite_width - 2 * place.pad,
                       place.sprite_height - 2 * place.pad);
  draw_colour(layers, scene, box, inner, layout.floating);
  const cv::Mat silhouette_alpha = draw_silhouette(layers, scene, box, inner, layout.floating);
  draw_halo(layers, silhouette_alpha, scene.theme);
  layers.silhouette_haloed = stack(layers.halo, kSilhouetteHalo, layers.silhouette);
  layers.colour_haloed = stack(layers.halo, kColourHalo, layers.colour);
  return layers;
}

SubjectPose subject_pose(double t) {
  SubjectPose pose;
  if (t < kSilhouetteIn) return pose;
  pose.visible = true;
  const double u = (t - kSilhouetteIn) / kSilhouettePop;
  pose.scale = u < 1 ? std::max(0.0, ease_out_back(u)) : 1.0;
  const double settled = kSilhouetteIn + kSilhouettePop;
  if (t > settled) {
    const double ramp = std::min(1.0, (t - settled) / 0.4);
    pose.dy = -kBobAmplitude * ramp * std::sin(2 * std::numbers::pi * (t - settled) / kBobPeriod);
    if (t < kReveal) {
      pose.dx = kDriftPx * ramp * std::sin(2 * std::numbers::pi * (t - settled) / kDriftPeriod);
    }
  }
  // A small punch as the colour subject appears.
  if (t >= kReveal) {
    const double v = std::min(1.0, (t - kReveal) / 0.35);
    pose.scale *= 1.0 + 0.04 * (1 - v) * (1 - v);
  }
  return pose;
}

SpriteRect sprite_rect(const SubjectPlacement& place, const SubjectPose& pose) {
  // A subject standing on both edges of one axis cannot shrink about either without lifting
  // the other off the frame: it pops in by rising from the frame's edge instead, full size.
  const bool spans_x = (place.anchored & (kLeft | kRight)) == (kLeft | kRight);
  const bool spans_y = (place.anchored & (kTop | kBottom)) == (kTop | kBottom);
  double scale = pose.scale;
  double slide_x = 0, slide_y = 0;
  if ((spans_x || spans_y) && scale < 1) {
    const double hidden = 1 - scale;
    const double inner_w = place.sprite_width - 2.0 * place.pad;
    const double inner_h = place.sprite_height - 2.0 * place.pad;
    if (!spans_y && (place.anchored & kTop) == 0) {
      slide_y = hidden * (inner_h + place.pad);
    } else if (!spans_y) {
      slide_y = -hidden * (inner_h + place.pad);
    } else if ((place.anchored & kLeft) == 0) {
      slide_x = hidden * (inner_w + place.pad);
    } else {
      slide_x = -hidden * (inner_w + place.pad);
    }
    scale = 1;
  }
  // Scaled about the anchored edge, so a subject standing on the frame's edge stays on it.
  auto axis = [&](double rest, int size, unsigned lo, unsigned hi) {
    const double inner = size - 2.0 * place.pad;
    const bool at_lo = (place.anchored & lo) != 0, at_hi = (place.anchored & hi) != 0;
    double anchor = rest + size / 2.0;  // the point that stays put, and its share of the size
    double share = 0.5;
    if (at_lo && !at_hi) {
      anchor = rest + place.pad;
      share = place.pad / static_cast<double>(size);
    } else if (at_hi && !at_lo) {
      anchor = rest + place.pad + inner;
      share = (place.pad + inner) / size;
    }
    return anchor - share * size * scale;
  };
  const double x = axis(place.rest_x, place.sprite_width, kLeft, kRight);
  const double y = axis(place.rest_y, place.sprite_height, kTop, kBottom);
  return {x + pose.dx + slide_x, y + pose.dy + slide_y, scale};
}

}  // namespace morlix::reveal
