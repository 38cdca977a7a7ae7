/*
 * Wraps an IsnetModel as a Cutout. make_isnet_cutout checks the input size, then loads the model.
 * Each cut checks the photo, runs the network under the mutex, turns the probability map into a
 * soft mask, and refuses photos without a clear subject.
 */
#include <mutex>

#include "isnet_model.hpp"
#include "mask_cleanup.hpp"
#include "morlix/render/stages.hpp"
#include "subject_check.hpp"

namespace morlix::render {
namespace {

constexpr int kMinInputSize = 64;
constexpr int kMaxInputSize = 2048;

class IsnetCutout final : public Cutout {
 public:
  IsnetCutout(cutout::IsnetModel model, int input_size)
      : model_(std::move(model)), input_size_(input_size) {}

  Result<Mask> cut(const RgbaImage& photo) override {
    // The buffer must hold exactly height times stride bytes, because later steps wrap it in
    // OpenCV headers that read that many.
    if (photo.width <= 0 || photo.height <= 0 ||
        photo.pixels.size() != static_cast<std::size_t>(photo.height) * photo.stride()) {
      return fail(ErrorCode::photo_unreadable, "The photo is empty or damaged.");
    }
    cv::Mat probability;
    {
      // One network, one caller at a time, whatever the caller promised.
      std::lock_guard lock(mutex_);
      try {
        probability = model_.probability(photo, input_size_);
      } catch (const cv::Exception& e) {
        // OpenCV errors become an internal failure, so they do not escape cut.
        return fail(ErrorCode::internal, "The cut-out model failed: " + e.msg);
      }
    }
    // Clean-up runs after the lock is released, so concurrent callers queue only for the network
    // itself.
    cutout::SoftMask soft = cutout::soft_mask_from_probability(probability, photo);
    if (!cutout::has_clear_subject(soft.evidence)) {
      return fail(ErrorCode::no_subject, std::string(kNoClearSubject));
    }
    return std::move(soft.mask);
  }

 private:
  std::mutex mutex_;
  cutout::IsnetModel model_;
  int input_size_;
};

}  // namespace

Result<std::unique_ptr<Cutout>> make_isnet_cutout(const CutoutOptions& options) {
  // For example, 1000 is rejected (1000 % 64 = 40) and 1024 is accepted.
  if (options.input_size < kMinInputSize || options.input_size > kMaxInputSize ||
      options.input_size % 64 != 0) {
    return fail(ErrorCode::engine_unavailable,
                "The cut-out input size must be a multiple of 64 between 64 and 2048, not " +
                    std::to_string(options.input_size) + ".");
  }
  auto model = cutout::IsnetModel::load(options.model_path);
  if (!model) return std::unexpected(model.error());
  return std::make_unique<IsnetCutout>(std::move(*model), options.input_size);
}

}  // namespace morlix::render
