#include "first_pass.hpp"

#include "morlix/render/verdict.hpp"
#include "subject_check.hpp"

namespace morlix::render::cutout {
namespace {

// Measured at 512 against 768 on people, pets and objects: passes whose mask matched the
// 768 one (IoU >= 0.95) left at most 6 % of the subject undecided; the astronaut without her
// helmet 11.5 %, two basketball players merged into one over 40 %.
constexpr double kMaxUndecided = 0.08;
constexpr float kUndecidedLow = 0.25f;
constexpr float kUndecidedHigh = 0.75f;

Cut one_pass(IsnetModel& model, const RgbaImage& photo, int size, cv::Mat* probability) {
  cv::Mat map = model.probability(photo, size);
  Cut cut;
  cut.soft = soft_mask_from_probability(map, photo);
  cut.clear = has_clear_subject(cut.soft.evidence);
  cut.input_size = size;
  if (probability != nullptr) *probability = std::move(map);
  return cut;
}

}  // namespace

double undecided_share(const cv::Mat& probability) {
  const int subject = cv::countNonZero(probability >= kSubjectThreshold);
  if (subject == 0) return 1.0;
  const int undecided =
      cv::countNonZero((probability > kUndecidedLow) & (probability < kUndecidedHigh));
  return static_cast<double>(undecided) / subject;
}

bool first_pass_doubtful(const cv::Mat& probability, const SoftMask& soft) {
  if (!has_clear_subject(soft.evidence)) return true;
  // Anything beside the subject: at 512 a footballer kept a corner logo that 768 drops.
  if (soft.evidence.regions > 1) return true;
  // A close-up fills the small input as well as the large one; a small subject or a second
  // one is where a few pixels of input decide.
  const CutoutVerdict verdict = judge_cutout(soft.mask);
  if (verdict == CutoutVerdict::small_subject || verdict == CutoutVerdict::several_subjects)
    return true;
  return undecided_share(probability) > kMaxUndecided;
}

Cut cut_with_first_pass(IsnetModel& model, const RgbaImage& photo, int first_size, int full_size) {
  if (first_size > 0 && first_size < full_size) {
    cv::Mat probability;
    Cut first = one_pass(model, photo, first_size, &probability);
    if (!first_pass_doubtful(probability, first.soft)) return first;
  }
  return one_pass(model, photo, full_size, nullptr);
}

}  // namespace morlix::render::cutout
