#pragma once
// Jobs and their finished videos, held in memory. Finished jobs expire after a time to live;
// the videos together never take more than a byte cap (the oldest go first).
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "morlix/render/core/render_job.hpp"
#include "morlix/render/core/video_source.hpp"
#include "morlix/render/result.hpp"

namespace morlix::render::core {

using Clock = std::chrono::steady_clock;
using ClockFn = std::function<Clock::time_point()>;

struct JobStoreLimits {
  std::chrono::milliseconds ttl = std::chrono::hours(1);
  std::size_t result_bytes_cap = std::size_t{1} << 30;
};

struct JobCounts {
  std::map<JobStatus, std::size_t> by_status;
  std::size_t result_bytes = 0;
};

class JobStore {
 public:
  explicit JobStore(JobStoreLimits limits, ClockFn now = Clock::now);

  void add(const std::string& id);
  void remove(std::string_view id);
  // Moves a running job on; a status never goes back and progress never falls.
  void advance(std::string_view id, JobStatus status, int progress);
  // Keeps the video; older results are dropped to stay under the cap. A video larger than
  // the whole cap fails the job instead.
  void complete(std::string_view id, VideoBytes video);
  void fail(std::string_view id, std::string error, ErrorCode code = ErrorCode::internal);
  // Fails a queued or running job as cancelled. Unknown ids answer not_found; a finished job stays
  // as it is (already_finished), except that cancelling a cancelled job again succeeds.
  Status cancel(std::string_view id);

  std::optional<RenderJob> find(std::string_view id);
  // The video of a completed job; nullptr otherwise.
  VideoBytes video(std::string_view id);
  JobCounts counts();
  // Deletes what has expired now; every other call does this too, on its way in.
  // Returns the bytes of the videos it dropped.
  std::size_t sweep();

 private:
  struct Entry {
    RenderJob job;
    VideoBytes video;
    std::optional<Clock::time_point> finished_at;
  };
  using Map = std::map<std::string, Entry, std::less<>>;

  std::size_t purge_expired();
  void finish(Entry& entry, JobStatus status);

  JobStoreLimits limits_;
  ClockFn now_;
  std::mutex mutex_;
  Map entries_;
  std::size_t result_bytes_ = 0;
};

}  // namespace morlix::render::core
