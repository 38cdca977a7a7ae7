#include "subject_layers.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <opencv2/imgproc.hpp>
#include <optional>

#include "morlix/reveal/timeline.hpp"

namespace morlix::reveal {
namespace {

using render::kVideoHeight;
using render::kVideoWidth;

constexpr int kMaxWidth = 1500;
constexpr int kMaxHeight = 770;      // a whole figure floats in the middle band
constexpr int kMaxBustHeight = 930;  // a bust rises from the bottom edge
constexpr int kCentreY = 520;
constexpr int kBustSink = 14;  // keeps the cut edge below the frame while it bobs
constexpr double kBobAmplitude = 9;
constexpr double kBobPeriod = 2.2;

struct Box {
  int x0, y0, x1, y1;
};

std::optional<Box> mask_box(const render::Mask& mask) {
  Box b{mask.width, mask.height, -1, -1};
  for (int y = 0; y < mask.height; ++y) {
    const std::uint8_t* row =
        mask.alpha.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(mask.width);
    for (int x = 0; x < mask.width; ++x) {
      if (row[x] >= 128) {
        b.x0 = std::min(b.x0, x);
        b.x1 = std::max(b.x1, x);
        b.y0 = std::min(b.y0, y);
        b.y1 = std::max(b.y1, y);
      }
    }
  }
  if (b.x1 < 0) return std::nullopt;
  return b;
}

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

}  // namespace

render::Result<SubjectLayers> build_subject_layers(const render::Scene& scene,
                                                   render::Theme theme) {
  if (scene.photo == nullptr || scene.mask == nullptr || scene.silhouette == nullptr) {
    return render::fail(500, "The scene is missing its photo, mask or silhouette.");
  }
  const render::RgbaImage& photo = *scene.photo;
  const render::Mask& mask = *scene.mask;
  const render::RgbaImage& silhouette = *scene.silhouette;
  if (photo.width <= 0 || photo.height <= 0 || mask.width != photo.width ||
      mask.height != photo.height || silhouette.width != photo.width ||
      silhouette.height != photo.height ||
      photo.pixels.size() !=
          static_cast<std::size_t>(photo.width) * static_cast<std::size_t>(photo.height) * 4 ||
      silhouette.pixels.size() != photo.pixels.size() ||
      mask.alpha.size() !=
          static_cast<std::size_t>(photo.width) * static_cast<std::size_t>(photo.height)) {
    return render::fail(500, "The photo, mask and silhouette do not have matching sizes.");
  }
  const auto found = mask_box(mask);
  if (!found) return render::fail(422, "No subject found in the photo.");
  Box box = *found;

  SubjectLayers layers;
  SubjectPlacement& place = layers.place;
  const int bottom_rows = std::max(2, photo.height / 50);
  place.anchored_bottom = box.y1 >= photo.height - bottom_rows;
  const int bw = box.x1 - box.x0 + 1;
  const int bh = box.y1 - box.y0 + 1;
  const double max_h = place.anchored_bottom ? kMaxBustHeight : kMaxHeight;
  place.scale = std::min(kMaxWidth / static_cast<double>(bw), max_h / static_cast<double>(bh));
  place.crop_x = box.x0;
  place.crop_y = box.y0;
  const int inner_w = std::max(1, static_cast<int>(std::lround(bw * place.scale)));
  const int inner_h = std::max(1, static_cast<int>(std::lround(bh * place.scale)));
  place.pad = 48;
  place.sprite_width = inner_w + 2 * place.pad;
  place.sprite_height = inner_h + 2 * place.pad;
  place.rest_x = (kVideoWidth - inner_w) / 2 - place.pad;
  place.rest_y = place.anchored_bottom ? kVideoHeight + kBustSink - inner_h - place.pad
                                       : kCentreY - inner_h / 2 - place.pad;

  // Premultiply before resampling, so no dark fringe creeps in from the background.
  // Everything stays 8-bit: a 50-megapixel photo must not balloon into floats.
  const cv::Rect roi(box.x0, box.y0, bw, bh);
  const cv::Mat photo_mat(photo.height, photo.width, CV_8UC4,
                          const_cast<std::uint8_t*>(photo.pixels.data()));
  const cv::Mat mask_mat(mask.height, mask.width, CV_8UC1,
                         const_cast<std::uint8_t*>(mask.alpha.data()));
  const cv::Mat sil_mat(silhouette.height, silhouette.width, CV_8UC4,
                        const_cast<std::uint8_t*>(silhouette.pixels.data()));
  cv::Mat cut(bh, bw, CV_8UC4);
  for (int y = 0; y < bh; ++y) {
    const std::uint8_t* src = photo_mat.ptr<std::uint8_t>(box.y0 + y) + box.x0 * 4;
    const std::uint8_t* a = mask_mat.ptr<std::uint8_t>(box.y0 + y) + box.x0;
    std::uint8_t* dst = cut.ptr<std::uint8_t>(y);
    for (int x = 0; x < bw; ++x) {
      const std::uint32_t alpha = a[x];
      for (int c = 0; c < 3; ++c) {
        const std::uint32_t v = src[x * 4 + c] * alpha + 128;
        dst[x * 4 + c] = static_cast<std::uint8_t>((v + (v >> 8)) >> 8);
      }
      dst[x * 4 + 3] = static_cast<std::uint8_t>(alpha);
    }
  }
  cv::Mat sil_alpha;
  cv::extractChannel(sil_mat(roi), sil_alpha, 3);

  const int interp = place.scale < 1 ? cv::INTER_AREA : cv::INTER_CUBIC;
  const cv::Size inner(inner_w, inner_h);
  const cv::Rect inner_rect(place.pad, place.pad, inner_w, inner_h);
  const cv::Size full(place.sprite_width, place.sprite_height);
  auto blank = [&](Sprite& sprite) {
    sprite.width = full.width;
    sprite.height = full.height;
    sprite.px.assign(
        static_cast<std::size_t>(full.width) * static_cast<std::size_t>(full.height) * 4, 0);
    return cv::Mat(full, CV_8UC4, sprite.px.data());
  };

  cv::Mat colour = blank(layers.colour);
  cv::Mat colour_inner = colour(inner_rect);
  cv::resize(cut, colour_inner, inner, 0, 0, interp);
  // Cubic overshoot may leave a colour above its alpha; keep the sprite premultiplied.
  for (int y = 0; y < inner_h; ++y) {
    std::uint8_t* p = colour_inner.ptr<std::uint8_t>(y);
    for (int x = 0; x < inner_w; ++x) {
      for (int c = 0; c < 3; ++c) p[x * 4 + c] = std::min(p[x * 4 + c], p[x * 4 + 3]);
    }
  }

  cv::Mat sil_a = cv::Mat::zeros(full, CV_8UC1);
  cv::Mat sil_inner = sil_a(inner_rect);
  cv::resize(sil_alpha, sil_inner, inner, 0, 0, interp);
  // Black, premultiplied: only the alpha channel carries anything.
  cv::Mat sil = blank(layers.silhouette);
  cv::insertChannel(sil_a, sil, 3);

  // Halo: the outline grown and softened, strongest right at the edge.
  cv::Mat halo_a;
  cv::dilate(sil_a, halo_a, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(17, 17)));
  cv::GaussianBlur(halo_a, halo_a, cv::Size(0, 0), 11);
  halo_a.convertTo(halo_a, CV_8U, 1.3);
  halo_a.convertTo(halo_a, CV_8U, 0.9);
  cv::Mat halo = blank(layers.halo);
  const cv::Vec3f hc = halo_colour(theme);
  for (int y = 0; y < full.height; ++y) {
    const std::uint8_t* a = halo_a.ptr<std::uint8_t>(y);
    std::uint8_t* p = halo.ptr<std::uint8_t>(y);
    for (int x = 0; x < full.width; ++x) {
      for (int c = 0; c < 3; ++c) p[x * 4 + c] = static_cast<std::uint8_t>(a[x] * hc[c]);
      p[x * 4 + 3] = a[x];
    }
  }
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
  }
  // A small punch as the colour subject appears.
  if (t >= kReveal) {
    const double v = std::min(1.0, (t - kReveal) / 0.35);
    pose.scale *= 1.0 + 0.05 * (1 - v) * (1 - v);
  }
  return pose;
}

SpriteRect sprite_rect(const SubjectPlacement& place, const SubjectPose& pose) {
  const double w = place.sprite_width * pose.scale;
  const double h = place.sprite_height * pose.scale;
  const double cx = place.rest_x + place.sprite_width / 2.0;
  double y;
  if (place.anchored_bottom) {
    const double bottom = place.rest_y + place.sprite_height;
    y = bottom - h;
  } else {
    const double cy = place.rest_y + place.sprite_height / 2.0;
    y = cy - h / 2;
  }
  return {cx - w / 2, y + pose.dy, pose.scale};
}

}  // namespace morlix::reveal
