#include "job_fields.hpp"

namespace morlix::render::redis {

std::optional<core::JobStatus> parse_status(std::string_view text) {
  using core::JobStatus;
  for (const JobStatus status :
       {JobStatus::queued, JobStatus::removing_background, JobStatus::generating_silhouette,
        JobStatus::rendering_video, JobStatus::completed, JobStatus::failed}) {
    if (core::to_string(status) == text) return status;
  }
  return std::nullopt;
}

std::string millis(std::chrono::milliseconds duration) { return std::to_string(duration.count()); }

}  // namespace morlix::render::redis
