#include "subject_check.hpp"

namespace morlix::render::cutout {
namespace {

// Tuned on Debian's scikit-image pictures: people, pets and objects score above 0.95 for
// confidence and far above these shapes; bricks, pages of text, chequers and tiled
// pictures fall on the other side.
constexpr double kMinSubjectShare = 0.002;  // of the photo
constexpr double kMinConfidence = 0.8;      // mean probability inside the largest region
constexpr double kMaxBorderShare = 0.9;  // a "subject" all round the photo stands out from nothing
// Many regions with none dominating: a pattern of things, not one subject.
constexpr int kScatteredRegions = 8;
constexpr double kScatteredMainShare = 0.4;  // of everything kept
// A net of thin lines (mortar, cracks, a lattice): no part of it has any bulk.
constexpr double kThinBulk = 0.03;
constexpr double kNetSolidity = 0.4;

}  // namespace

bool has_clear_subject(const SubjectEvidence& e) {
  if (e.main_share < kMinSubjectShare) return false;
  if (e.main_confidence < kMinConfidence) return false;
  if (e.border_share > kMaxBorderShare) return false;
  if (e.regions >= kScatteredRegions && e.main_share < e.subject_share * kScatteredMainShare)
    return false;
  return !(e.main_bulk < kThinBulk && e.main_solidity < kNetSolidity);
}

}  // namespace morlix::render::cutout
