/*
 * Builds one set of pipeline stages for each render worker. Runs a single job through the
 * pipeline, turns any exception into a failed result and times the run.
 */
#include "morlix/render/core/job_run.hpp"

#include <chrono>
#include <exception>

#include "morlix/render/core/event_log.hpp"
#include "morlix/render/core/refusals.hpp"

namespace morlix::render::core {

Result<std::vector<WorkerStages>> make_worker_stages(int workers,
                                                     const WorkerStagesFactory& factory) {
  if (workers < 1) return fail(ErrorCode::internal, "At least one render worker is needed.");
  std::vector<WorkerStages> stages;
  for (int i = 0; i < workers; ++i) {
    // A factory failure ends the build and returns that error; the stages made so far are
    // discarded.
    auto made = factory();
    if (!made) return std::unexpected(made.error());
    stages.push_back(std::move(*made));
  }
  return stages;
}

JobRun run_job(std::string_view job_id, WorkerStages& stages, std::span<const std::uint8_t> photo,
               const JobChoices& choices, const PipelineObserver& observer,
               const CutoutSource& source) {
  const auto started = std::chrono::steady_clock::now();
  // Starts out as the generic failure. If run_pipeline throws, this error stays in place after the
  // exception is logged.
  Result<std::vector<std::uint8_t>> video = render_failed_unexpectedly();
  try {
    video = run_pipeline(stages, photo, choices, observer, source);
  } catch (const std::exception& e) {
    log_event("job_exception", {{"job", log_job(job_id)}, {"what", std::string_view(e.what())}});
  } catch (...) {
    log_event("job_exception", {{"job", log_job(job_id)}});
  }
  // Measured on the steady clock, so the time covers failed and thrown runs as well.
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return {std::move(video), seconds};
}

}  // namespace morlix::render::core
