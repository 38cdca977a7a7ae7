#include "reveal_composer.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "announced_line.hpp"
#include "lettering_look.hpp"
#include "morlix/reveal/timeline.hpp"
#include "plate.hpp"

namespace morlix::reveal {
namespace {

constexpr double kAnswerScale = 10.0;   // 1080p pixels per preview pixel for the answer
constexpr double kQuestionScale = 6.0;  // ... and for the question
constexpr double kQuestionDrop = 0.35;  // seconds the question takes to come in

double ease_out_cubic(double u) {
  const double v = 1 - std::clamp(u, 0.0, 1.0);
  return 1 - v * v * v;
}

double ease_out_back(double u, double overshoot) {
  const double v = std::clamp(u, 0.0, 1.0) - 1;
  return 1 + (overshoot + 1) * v * v * v + overshoot * v * v;
}

std::uint8_t to_byte(double v) {
  return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
}

}  // namespace

const std::string& lettering_path(const render::AssetPaths& assets, render::FontStyle style) {
  switch (style) {
    case render::FontStyle::solid:
      return assets.solid_font;
    case render::FontStyle::hollow:
      return assets.hollow_font;
    case render::FontStyle::arcade:
      return assets.arcade_font;
    case render::FontStyle::sans:
    default:
      return assets.sans_font;
  }
}

render::Status RevealComposer::prepare(const render::Scene& scene) {
  prepared_ = false;
  frame_ = render::frame_size(scene.format);
  const std::u32string answer_text = answer_line(scene.name, scene.lang);
  const std::u32string question_text = question_line(scene.lang);
  std::vector<std::string> fallbacks{assets_.fallback_font};
  fallbacks.insert(fallbacks.end(), assets_.script_fonts.begin(), assets_.script_fonts.end());
  fallbacks.push_back(assets_.cjk_fallback_font);
  const std::u32string lines[] = {answer_text, question_text};
  auto faces = open_faces_for(lettering_path(assets_, scene.font_style), fallbacks,
                              assets_.emoji_font, lines);
  if (!faces) return std::unexpected(faces.error());
  if (auto ok = check_subject_scene(scene); !ok) return ok;
  const auto footprint = find_footprint(*scene.mask);
  if (!footprint) {
    return render::fail(render::ErrorCode::no_subject, "No subject found in the photo.");
  }

  // The lines at their own size, as wide as a band across the frame allows, tell the layout
  // how much room they want; then each is fitted into the box the layout gives them.
  const LetteringLook look = lettering_look(scene.theme);
  const LetteringMetrics metrics = lettering_metrics(scene.font_style);
  const double answer_px = metrics.preview_px * kAnswerScale;
  const double question_px = metrics.preview_px * kQuestionScale;
  const int band_width = frame_.width - 2 * kTextMargin;
  answer_ = plated_line(*faces, answer_text, answer_px, band_width, frame_.height, look, metrics);
  question_ =
      plated_line(*faces, question_text, question_px, band_width, frame_.height, look, metrics);
  if (answer_.sprite.empty() || question_.sprite.empty()) {
    return render::fail(render::ErrorCode::internal, "The announced line could not be drawn.");
  }
  auto natural = [](const LetteringSprite& line, double px) {
    const double grow = px / std::max(line.pixel_size, 1e-6);
    return LineSize{static_cast<int>(std::lround(line.sprite.width * grow)),
                    static_cast<int>(std::lround(line.sprite.height * grow))};
  };
  const SubjectBounds bounds{footprint->box.width, footprint->box.height, footprint->touches};
  layout_ =
      plan_layout(frame_, bounds, natural(answer_, answer_px), natural(question_, question_px));
  const Rect& box = layout_.text_box;
  auto fits = [&](const LetteringSprite& line) {
    return line.sprite.width <= box.width && line.sprite.height <= box.height;
  };
  if (!fits(answer_)) {
    answer_ = plated_line(*faces, answer_text, answer_px, box.width, box.height, look, metrics);
  }
  if (!fits(question_)) {
    question_ =
        plated_line(*faces, question_text, question_px, box.width, box.height, look, metrics);
  }

  subject_ = build_subject_layers(scene, *footprint, layout_);
  backdrop_ = backdrop_for(scene.theme, scene.format);
  prepared_ = true;
  return {};
}

int RevealComposer::frame_count() const { return kFrameCount; }

TextPlacement RevealComposer::centred_in_text_box(const Sprite& sprite) const {
  const Rect& box = layout_.text_box;
  return {box.x + (box.width - sprite.width) / 2, box.y + (box.height - sprite.height) / 2};
}

TextPlacement RevealComposer::answer_rest() const { return centred_in_text_box(answer_.sprite); }

TextPlacement RevealComposer::question_rest() const {
  return centred_in_text_box(question_.sprite);
}

// The question comes in from the frame's edge beside its box and stays until the flash
// hides its exit.
void RevealComposer::draw_question(FrameView frame, double t) const {
  if (t < kQuestionIn || t >= kReveal) return;
  const TextPlacement rest = question_rest();
  const Sprite& sprite = question_.sprite;
  const double u = (t - kQuestionIn) / kQuestionDrop;
  const double away = 1 - ease_out_back(u, 1.4);
  int x = rest.x, y = rest.y;
  switch (layout_.side) {
    case TextSide::top:
      y = static_cast<int>(std::lround(rest.y - away * (sprite.height + rest.y)));
      break;
    case TextSide::bottom:
      y = static_cast<int>(std::lround(rest.y + away * (frame_.height - rest.y)));
      break;
    case TextSide::left:
      x = static_cast<int>(std::lround(rest.x - away * (sprite.width + rest.x)));
      break;
    case TextSide::right:
      x = static_cast<int>(std::lround(rest.x + away * (frame_.width - rest.x)));
      break;
  }
  blend_over(frame, sprite, x, y, to_byte(u * 3));
}

namespace {

// The box the answer line may fill while it slams in: its own, and a little of the gap
// around it, so it never runs over the subject.
Clip answer_clip(const Rect& box) {
  return {box.x - kTextGap / 2, box.y - kTextGap / 2, box.right() + kTextGap / 2,
          box.bottom() + kTextGap / 2};
}

}  // namespace

double RevealComposer::answer_scale(double t) const {
  const double u = (t - kReveal) / kAnswerSlam;
  if (u >= 1) return 1;
  const TextPlacement rest = answer_rest();
  const Sprite& sprite = answer_.sprite;
  const Clip clip = answer_clip(layout_.text_box);
  // Never larger than the room about its centre, inside the frame and its own box: a line
  // already as wide as the frame pops up from smaller instead of slamming down from larger.
  const double cx = rest.x + sprite.width / 2.0, cy = rest.y + sprite.height / 2.0;
  const double room_x = std::min(cx - std::max(clip.x0, 0), std::min(clip.x1, frame_.width) - cx);
  const double room_y = std::min(cy - std::max(clip.y0, 0), std::min(clip.y1, frame_.height) - cy);
  const double largest = std::max(1.0, std::min(2 * room_x / std::max(sprite.width, 1),
                                                2 * room_y / std::max(sprite.height, 1)));
  constexpr double kSlamFrom = 2.4;
  constexpr double kPopFrom = 0.55;
  const double from = std::min(largest, kSlamFrom);
  if (from >= 1 + (kSlamFrom - 1) / 2) return 1 + (from - 1) * (1 - ease_out_back(u, 1.2));
  return std::min(largest, kPopFrom + (1 - kPopFrom) * ease_out_back(u, 1.2));
}

// The answer slams in and settles, kept to its own box and the frame.
void RevealComposer::draw_answer(FrameView frame, double t) const {
  if (t < kReveal) return;
  const TextPlacement rest = answer_rest();
  const Sprite& sprite = answer_.sprite;
  const double u = (t - kReveal) / kAnswerSlam;
  if (u >= 1) {
    blend_over(frame, sprite, rest.x, rest.y);
    return;
  }
  blend_scaled(frame, sprite, rest.x + sprite.width / 2.0, rest.y + sprite.height / 2.0,
               answer_scale(t), to_byte(u * 4), answer_clip(layout_.text_box));
}

void RevealComposer::render_frame(int index, std::span<std::uint8_t> rgba) {
  const std::size_t needed =
      static_cast<std::size_t>(frame_.width) * static_cast<std::size_t>(frame_.height) * 4;
  if (rgba.size() < needed) return;
  const FrameView frame{rgba.first(needed), frame_.width, frame_.height};
  if (!prepared_) {
    std::fill(frame.rgba.begin(), frame.rgba.end(), std::uint8_t{0});
    return;
  }
  const double t = frame_time(std::clamp(index, 0, kFrameCount - 1));

  // The subject: silhouette until the flash peaks, the colour cut-out after. Halo and body
  // travel as one stacked layer, also while popping and punching.
  const SubjectPose pose = subject_pose(t);
  const SpriteRect r = sprite_rect(subject_.place, pose);
  const Sprite& body = t >= kReveal ? subject_.colour_haloed : subject_.silhouette_haloed;
  const bool at_rest = std::abs(r.scale - 1.0) < 1e-6;
  const int rest_x = static_cast<int>(std::lround(r.x));
  const int rest_y = static_cast<int>(std::lround(r.y));
  std::optional<ScaledBlend> scaled;
  if (pose.visible && !at_rest) {
    scaled.emplace(frame_.width, frame_.height, body,
                   r.x + subject_.place.sprite_width * r.scale / 2,
                   r.y + subject_.place.sprite_height * r.scale / 2, r.scale);
  }
  // What the subject hides of the backdrop is not drawn: in a tall frame that is most of
  // the picture.
  RowCover cover;
  if (pose.visible) {
    cover_.resize(static_cast<std::size_t>(frame_.height));
    if (scaled) {
      scaled->cover(cover_);
    } else {
      covered_columns(body, rest_x, rest_y, frame_.width, cover_);
    }
    cover = cover_;
  }
  backdrop_->draw(t, frame, cover);
  if (scaled) {
    scaled->draw(frame);
  } else if (pose.visible) {
    blend_over(frame, body, rest_x, rest_y);
  }

  draw_question(frame, t);
  draw_answer(frame, t);

  // White flash: quick rise into the reveal, slower fall.
  if (t >= kFlashStart && t < kFlashEnd) {
    double a;
    if (t < kReveal) {
      a = (t - kFlashStart) / (kReveal - kFlashStart);
    } else {
      a = 1 - ease_out_cubic((t - kReveal) / (kFlashEnd - kReveal));
    }
    flash_white(frame, to_byte(0.92 * a));
  }
}

}  // namespace morlix::reveal

namespace morlix::render {

std::unique_ptr<Composer> make_reveal_composer(const AssetPaths& assets) {
  return std::make_unique<reveal::RevealComposer>(assets);
}

}  // namespace morlix::render
