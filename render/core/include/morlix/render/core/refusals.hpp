#pragma once
// Refusals that both job roads give, and the stages too: worded once so a client reads the
// same detail whichever road answered.
#include "morlix/render/core/render_job.hpp"
#include "morlix/render/result.hpp"

namespace morlix::render::core {

std::unexpected<Error> queue_full();
std::unexpected<Error> shutting_down();
// Something threw where nothing should: the reason goes to the log, this to the client.
std::unexpected<Error> render_failed_unexpectedly();
std::unexpected<Error> silhouette_not_ready();

// Nothing when the job's video can be downloaded; a failed job never has one, an unfinished
// one not yet.
Status has_video(const RenderJob& job);
// A cancel that comes after the job ended by itself, completed or failed.
std::unexpected<Error> already_ended(JobStatus status);

}  // namespace morlix::render::core
