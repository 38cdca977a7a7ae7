#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace morlix::render::core {

enum class JobStatus {
  queued,
  removing_background,
  generating_silhouette,
  rendering_video,
  completed,
  failed
};

// The wire spelling: "QUEUED", "REMOVING_BACKGROUND", ...
std::string_view to_string(JobStatus status);

// What a status request answers: the job as a person following it sees it.
struct RenderJob {
  JobStatus status = JobStatus::queued;
  int progress = 0;                  // 0..100, never falls
  std::string message;               // English, one per stage
  std::optional<std::string> error;  // set only when failed
};

// Progress bands: each stage owns a range so the studio's tiles (10, 35, 65, 100) light in order.
inline constexpr int kQueuedProgress = 5;
inline constexpr int kBackgroundFirst = 10;
inline constexpr int kBackgroundLast = 34;
inline constexpr int kSilhouetteFirst = 35;
inline constexpr int kSilhouetteLast = 64;
inline constexpr int kVideoFirst = 65;
inline constexpr int kVideoLast = 99;

std::string_view stage_message(JobStatus status);

}  // namespace morlix::render::core
