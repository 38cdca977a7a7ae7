#pragma once
// What both job roads share to run jobs: the workers' stages, and one job's render.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "morlix/render/core/job_request.hpp"
#include "morlix/render/core/pipeline.hpp"
#include "morlix/render/result.hpp"

namespace morlix::render::core {

// Every worker's stages, built up front so a missing model fails at the start, not per job.
// Fewer than one worker is refused: nothing would ever take a job.
Result<std::vector<WorkerStages>> make_worker_stages(int workers,
                                                     const WorkerStagesFactory& factory);

struct JobRun {
  Result<std::vector<std::uint8_t>> video;
  double seconds = 0;
};

// An exception from a stage becomes the job's failure, logged under the job's id: a worker
// thread must not end the process.
JobRun run_job(std::string_view job_id, WorkerStages& stages, std::span<const std::uint8_t> photo,
               const JobChoices& choices, const PipelineObserver& observer,
               const CutoutSource& source);

}  // namespace morlix::render::core
