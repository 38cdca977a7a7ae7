#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "morlix/render/job_contract.hpp"

namespace morlix::render::core {

// JobStatus and its wire spelling ("QUEUED", "REMOVING_BACKGROUND", ...) come from the job
// contract.
using render::JobStatus;
using render::to_string;

// What a job cancelled by its owner reads as its error, on both roads.
inline constexpr std::string_view kCancelledDetail = "The job was cancelled.";

// What a status request answers: the job as a person following it sees it.
struct RenderJob {
  JobStatus status = JobStatus::queued;
  int progress = 0;                  // 0..100, never falls
  std::string message;               // plain English for API clients; the studio has its own words
  std::optional<std::string> error;  // set only when failed
  ErrorCode code = ErrorCode::internal;  // with `error`: what made the job fail
  // While running: something the stage alone does not tell (on the Redis road, renderer_lost:
  // the job's worker stopped answering; it waits for another worker, which renders it again
  // from the start. Cleared once its progress moves on).
  std::optional<JobNotice> notice;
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

// The status lines a job reports, the same on every road: untranslated, since each client
// words the status key in its own language. While a notice is set it tells more than the stage.
std::string_view stage_message(JobStatus status);
std::string_view notice_message(JobNotice notice);

}  // namespace morlix::render::core
