#pragma once
// The render service in-process: a bounded queue, worker threads and the job store.
#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "morlix/render/core/job_engine.hpp"
#include "morlix/render/core/job_request.hpp"
#include "morlix/render/core/job_store.hpp"
#include "morlix/render/core/pipeline.hpp"
#include "morlix/render/core/render_job.hpp"
#include "morlix/render/result.hpp"

namespace morlix::render::core {

struct JobServiceOptions {
  int workers = 1;
  std::size_t queue_capacity = 16;  // jobs waiting for a worker
  std::chrono::milliseconds result_ttl = std::chrono::hours(1);
  std::size_t result_bytes_cap = std::size_t{1} << 30;
  // Photos sent ahead and their cut-outs (kept for result_ttl after their last use); at most
  // queue_capacity of them waiting for their cut-out.
  std::size_t photo_bytes_cap = std::size_t{512} << 20;
  int retry_after_seconds = 10;  // advice given with a full queue
  // How often an idle worker drops expired results and hands the memory back to the system.
  std::chrono::milliseconds sweep_interval = std::chrono::seconds(30);
  ClockFn clock = Clock::now;
};

class JobService : public JobEngine {
 public:
  // Builds every worker's stages up front, so a missing model fails here, not per job.
  static Result<std::unique_ptr<JobService>> start(JobServiceOptions options,
                                                   WorkerStagesFactory factory);
  ~JobService() override;
  JobService(const JobService&) = delete;
  JobService& operator=(const JobService&) = delete;

  // Checks the request and queues it (queue_full when full). Returns the job id.
  Result<std::string> submit(SubmitRequest request) override;
  Result<RenderJob> status(std::string_view id) override;  // not_found for unknown or expired ids
  Result<std::shared_ptr<VideoSource>> result(std::string_view id) override;
  // Stops a queued or running job: it fails at once with the code `cancelled`, leaves the
  // queue, and its worker moves on at the pipeline's next check. not_found unknown,
  // already_finished finished.
  Status cancel(std::string_view id) override;
  Result<PhotoState> submit_photo(std::vector<std::uint8_t> photo) override;
  Result<PhotoState> photo_status(std::string_view photo_id) override;
  Result<std::string> photo_silhouette(std::string_view photo_id) override;
  int retry_after_seconds() const override;
  // Prometheus text exposition: jobs by status, stage durations, queue length.
  std::string metrics_text() override;

  class Impl;

 private:
  explicit JobService(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace morlix::render::core
