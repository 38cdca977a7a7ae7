#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "morlix/render/scene.hpp"

namespace morlix::render::core {

enum class JobStatus {
  queued,
  removing_background,
  generating_silhouette,
  rendering_video,
  completed,
  failed
};

// What a job cancelled by its owner reads as its error, on both roads.
inline constexpr std::string_view kCancelledDetail = "The job was cancelled.";

// The wire spelling: "QUEUED", "REMOVING_BACKGROUND", ...
std::string_view to_string(JobStatus status);

// What a status request answers: the job as a person following it sees it.
struct RenderJob {
  JobStatus status = JobStatus::queued;
  int progress = 0;                  // 0..100, never falls
  std::string message;               // English, one per stage
  std::optional<std::string> error;  // set only when failed
  std::string code;                  // with `error`: a stable code from render::error_code
  // While running: a stable code for something the stage alone does not tell (on the Redis
  // road, "renderer_lost": the job's worker stopped and another one takes it over).
  std::optional<std::string> notice;
};

// Progress bands: the studio marks a stage's tile done at 10, 35, 65 and 100, so each stage
// stays below the next mark while it runs. The video band has two halves: frames drawn and
// encoded, then the file finished.
inline constexpr int kQueuedProgress = 5;
inline constexpr int kBackgroundFirst = 5;
inline constexpr int kBackgroundLast = 9;
inline constexpr int kSilhouetteFirst = 10;
inline constexpr int kSilhouetteLast = 34;
inline constexpr int kVideoFirst = 35;
inline constexpr int kFramesLast = 64;
inline constexpr int kFinishFirst = 65;
inline constexpr int kVideoLast = 99;

// The status line a job reports, in the job's language: the studio shows it while the job waits.
std::string_view stage_message(JobStatus status, Language lang = Language::en);

}  // namespace morlix::render::core
