#include "reveal_composer.hpp"

#include <algorithm>
#include <cmath>

#include "announced_line.hpp"
#include "lettering_look.hpp"
#include "morlix/reveal/timeline.hpp"
#include "plate.hpp"

namespace morlix::reveal {
namespace {

using render::kVideoHeight;
using render::kVideoWidth;

constexpr double kAnswerScale = 10.0;   // 1080p pixels per preview pixel for the answer
constexpr double kQuestionScale = 6.0;  // ... and for the question
constexpr int kSideMargin = 60;
constexpr int kAnswerCentreY = 950;
constexpr int kQuestionTop = 26;
constexpr int kBottomMargin = 16;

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
  auto faces =
      LetteringFaces::open(lettering_path(assets_, scene.font_style), assets_.fallback_font);
  if (!faces) return std::unexpected(faces.error());
  auto subject = build_subject_layers(scene, scene.theme);
  if (!subject) return std::unexpected(subject.error());
  subject_ = std::move(*subject);

  const LetteringLook look = lettering_look(scene.theme);
  const LetteringMetrics metrics = lettering_metrics(scene.font_style);
  const int max_width = kVideoWidth - 2 * kSideMargin;
  auto plated = [&](std::u32string_view text, double size) {
    LetteringSprite line = render_lettering(*faces, text, size, max_width, look, metrics);
    PlateSize pad = plate_size(line.ink_height);
    if (line.ink_width + 2 * pad.pad_x > max_width) {
      // Make room for the plate; a smaller line only needs a smaller plate.
      const int room = max_width - 2 * pad.pad_x - (line.sprite.width - line.ink_width);
      line = render_lettering(*faces, text, line.pixel_size, room, look, metrics);
      pad = plate_size(line.ink_height);
    }
    if (!line.sprite.empty()) line.sprite = on_plate(line, look, pad);
    return line;
  };
  answer_ = plated(answer_line(scene.name, scene.lang), metrics.preview_px * kAnswerScale);
  question_ = plated(question_line(scene.lang), metrics.preview_px * kQuestionScale);
  if (answer_.sprite.empty() || question_.sprite.empty()) {
    return render::fail(500, "The announced line could not be drawn.");
  }
  backdrop_ = backdrop_for(scene.theme);
  prepared_ = true;
  return {};
}

int RevealComposer::frame_count() const { return kFrameCount; }

TextPlacement RevealComposer::answer_rest() const {
  // Centred on its band, but a tall line is lifted so it never leaves the frame.
  const int centred = kAnswerCentreY - answer_.sprite.height / 2;
  const int lowest = kVideoHeight - kBottomMargin - answer_.sprite.height;
  return {(kVideoWidth - answer_.sprite.width) / 2, std::max(0, std::min(centred, lowest))};
}

TextPlacement RevealComposer::question_rest() const {
  return {(kVideoWidth - question_.sprite.width) / 2, kQuestionTop};
}

void RevealComposer::render_frame(int index, std::span<std::uint8_t> rgba) {
  const std::size_t needed = static_cast<std::size_t>(kVideoWidth) * kVideoHeight * 4;
  if (rgba.size() < needed) return;
  const FrameView frame{rgba.first(needed), kVideoWidth, kVideoHeight};
  if (!prepared_) {
    std::fill(frame.rgba.begin(), frame.rgba.end(), std::uint8_t{0});
    return;
  }
  const double t = frame_time(std::clamp(index, 0, kFrameCount - 1));
  backdrop_->draw(t, frame);

  // The subject: silhouette until the flash peaks, the colour cut-out after.
  const SubjectPose pose = subject_pose(t);
  if (pose.visible) {
    const SpriteRect r = sprite_rect(subject_.place, pose);
    // Halo and body travel as one stacked layer, also while popping and punching.
    const Sprite& body = t >= kReveal ? subject_.colour_haloed : subject_.silhouette_haloed;
    if (std::abs(r.scale - 1.0) < 1e-6) {
      blend_over(frame, body, static_cast<int>(std::lround(r.x)),
                 static_cast<int>(std::lround(r.y)));
    } else {
      const double cx = r.x + subject_.place.sprite_width * r.scale / 2;
      const double cy = r.y + subject_.place.sprite_height * r.scale / 2;
      blend_scaled(frame, body, cx, cy, r.scale);
    }
  }

  // The question drops in from above and stays until the flash hides its exit.
  if (t >= kQuestionIn && t < kReveal) {
    const TextPlacement rest = question_rest();
    const double u = (t - kQuestionIn) / 0.35;
    const double drop = ease_out_back(u, 1.4);
    const int y =
        static_cast<int>(std::lround(rest.y - (1 - drop) * (question_.sprite.height + rest.y)));
    blend_over(frame, question_.sprite, rest.x, y, to_byte(u * 3));
  }

  // The answer slams in from large and settles.
  if (t >= kReveal) {
    const TextPlacement rest = answer_rest();
    const double u = (t - kReveal) / kAnswerSlam;
    const double cx = rest.x + answer_.sprite.width / 2.0;
    const double cy = rest.y + answer_.sprite.height / 2.0;
    if (u < 1) {
      const double s = 1 + 1.4 * (1 - ease_out_back(u, 1.2));
      blend_scaled(frame, answer_.sprite, cx, cy, s, to_byte(u * 4));
    } else {
      blend_over(frame, answer_.sprite, rest.x, rest.y);
    }
  }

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
