/*
 * Builds the fixed refusals the render service answers with. Each helper pairs one ErrorCode with
 * a plain English detail through fail. has_video turns a job's state into either success or the
 * refusal that a download of that job gets.
 */
#include "morlix/render/core/refusals.hpp"

namespace morlix::render::core {

std::unexpected<Error> queue_full() {
  return fail(ErrorCode::queue_full,
              "The render queue is full. Please try again in a few seconds.");
}

std::unexpected<Error> shutting_down() {
  return fail(ErrorCode::shutting_down, "The render service is shutting down.");
}

std::unexpected<Error> render_failed_unexpectedly() {
  return fail(ErrorCode::internal, "The render failed unexpectedly. Please try again.");
}

std::unexpected<Error> silhouette_not_ready() {
  return fail(ErrorCode::not_ready, "The silhouette is not ready yet.");
}

Status has_video(const RenderJob& job) {
  // A failed job keeps its own code, so a download refusal carries the reason the job failed. A
  // job with no error text leaves the detail ending right after the colon.
  if (job.status == JobStatus::failed)
    return fail(job.code, "The job failed, so there is no video: " + job.error.value_or(""));
  if (job.status != JobStatus::completed)
    return fail(ErrorCode::not_ready, "The video is not ready yet.");
  return {};
}

std::unexpected<Error> already_ended(JobStatus status) {
  return fail(ErrorCode::already_finished, status == JobStatus::completed
                                               ? "The job has already finished: its video is ready."
                                               : "The job has already failed.");
}

}  // namespace morlix::render::core
