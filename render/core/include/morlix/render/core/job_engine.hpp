#pragma once
// What the API router asks of whatever runs the jobs: the in-process JobService, or the
// Redis engine shared by any number of API nodes and workers.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "morlix/render/core/job_request.hpp"
#include "morlix/render/core/job_store.hpp"
#include "morlix/render/core/photo.hpp"
#include "morlix/render/core/render_job.hpp"
#include "morlix/render/core/video_source.hpp"
#include "morlix/render/result.hpp"

namespace morlix::render::core {

class JobEngine {
 public:
  virtual ~JobEngine() = default;

  // Checks the request and queues it (queue_full when full). Returns the job id.
  virtual Result<std::string> submit(SubmitRequest request) = 0;
  virtual Result<RenderJob> status(std::string_view id) = 0;  // not_found unknown or expired
  // The finished video, read as the download goes: not_found unknown, not_ready or the job's
  // failure when not finished.
  virtual Result<std::shared_ptr<VideoSource>> result(std::string_view id) = 0;
  // Stops a queued or running job; it ends FAILED with the code "cancelled".
  virtual Status cancel(std::string_view id) = 0;

  // A photo sent ahead of its job: checked as a job's photo is, held under its id, and its
  // cut-out queued ahead of every render (at most once per distinct photo).
  virtual Result<PhotoState> submit_photo(std::vector<std::uint8_t> photo) = 0;
  virtual Result<PhotoState> photo_status(std::string_view photo_id) = 0;  // photo_expired
  // The silhouette preview as a PNG: photo_expired, not_ready, or the photo's failure.
  virtual Result<std::string> photo_silhouette(std::string_view photo_id) = 0;
  // Whether jobs can be taken right now (the studio's engine light asks); the in-process
  // road always can.
  virtual Status health() { return {}; }
  // Advice sent with every 503, in seconds.
  virtual int retry_after_seconds() const = 0;
  // Prometheus text exposition.
  virtual std::string metrics_text() = 0;
};

}  // namespace morlix::render::core
