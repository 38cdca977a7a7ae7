#pragma once
// The reveal video's composer, open to tests and tools that need its layout.
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "backdrop.hpp"
#include "lettering_sprite.hpp"
#include "morlix/render/stages.hpp"
#include "reveal_layout.hpp"
#include "subject_layers.hpp"

namespace morlix::reveal {

// Where the lettering faces are picked from for a style.
const std::string& lettering_path(const render::AssetPaths& assets, render::FontStyle style);

struct TextPlacement {
  int x = 0, y = 0;  // sprite top-left at rest
};

class RevealComposer final : public render::Composer {
 public:
  explicit RevealComposer(render::AssetPaths assets) : assets_(std::move(assets)) {}

  render::Status prepare(const render::Scene& scene) override;
  int frame_count() const override;
  void render_frame(int index, std::span<std::uint8_t> rgba) override;

  const SubjectLayers& subject() const { return subject_; }
  const LetteringSprite& answer() const { return answer_; }
  const LetteringSprite& question() const { return question_; }
  const RevealLayout& layout() const { return layout_; }
  render::FrameSize frame() const { return frame_; }
  TextPlacement answer_rest() const;
  TextPlacement question_rest() const;
  // How large the answer line is drawn at time t (1 at rest), about its resting centre.
  double answer_scale(double t) const;

 private:
  TextPlacement centred_in_text_box(const Sprite& sprite) const;
  void draw_question(FrameView frame, double t) const;
  void draw_answer(FrameView frame, double t) const;

  render::AssetPaths assets_;
  render::FrameSize frame_ = render::frame_size(render::VideoFormat::landscape);
  RevealLayout layout_;
  std::shared_ptr<const Backdrop> backdrop_;
  SubjectLayers subject_;
  LetteringSprite answer_;
  LetteringSprite question_;
  std::vector<std::pair<int, int>> cover_;  // per frame row, what the subject hides this frame
  bool prepared_ = false;
};

}  // namespace morlix::reveal
