#include <mutex>

#include "first_pass.hpp"
#include "morlix/render/stages.hpp"

namespace morlix::render {
namespace {

constexpr int kMinInputSize = 64;
constexpr int kMaxInputSize = 2048;

class IsnetCutout final : public Cutout {
 public:
  IsnetCutout(cutout::IsnetModel model, int input_size, int first_pass_size)
      : model_(std::move(model)), input_size_(input_size), first_pass_size_(first_pass_size) {}

  Result<Mask> cut(const RgbaImage& photo) override {
    if (photo.width <= 0 || photo.height <= 0 ||
        photo.pixels.size() != static_cast<std::size_t>(photo.height) * photo.stride()) {
      return fail(ErrorCode::photo_unreadable, "The photo is empty or damaged.");
    }
    cutout::Cut cut;
    {
      // One network, one caller at a time, whatever the caller promised.
      std::lock_guard lock(mutex_);
      try {
        cut = cutout::cut_with_first_pass(model_, photo, first_pass_size_, input_size_);
      } catch (const cv::Exception& e) {
        return fail(ErrorCode::internal, "The cut-out model failed: " + e.msg);
      }
    }
    if (!cut.clear) {
      return fail(ErrorCode::no_subject, std::string(kNoClearSubject));
    }
    return std::move(cut.soft.mask);
  }

 private:
  std::mutex mutex_;
  cutout::IsnetModel model_;
  int input_size_;
  int first_pass_size_;
};

}  // namespace

Result<std::unique_ptr<Cutout>> make_isnet_cutout(const CutoutOptions& options) {
  if (options.input_size < kMinInputSize || options.input_size > kMaxInputSize ||
      options.input_size % 64 != 0) {
    return fail(ErrorCode::engine_unavailable,
                "The cut-out input size must be a multiple of 64 between 64 and 2048, not " +
                    std::to_string(options.input_size) + ".");
  }
  if (options.first_pass_size < 0 || options.first_pass_size % 64 != 0) {
    return fail(ErrorCode::engine_unavailable,
                "The cut-out's first pass size must be 0 or a multiple of 64, not " +
                    std::to_string(options.first_pass_size) + ".");
  }
  auto model = cutout::IsnetModel::load(options.model_path);
  if (!model) return std::unexpected(model.error());
  return std::make_unique<IsnetCutout>(std::move(*model), options.input_size,
                                       options.first_pass_size);
}

}  // namespace morlix::render
