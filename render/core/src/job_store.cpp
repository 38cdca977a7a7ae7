/*
 * Keeps each job's status and, once it has finished, its video, keyed by job id under one mutex.
 * Entries expire a fixed time after they finish. Most calls purge expired entries first, so
 * lookups do not return them. Finished videos share a byte cap: a new video evicts the oldest
 * finished videos until it fits, and a video larger than the cap fails the job instead. complete,
 * fail and cancel each ignore a job that has already finished.
 */
#include "morlix/render/core/job_store.hpp"

#include <algorithm>

#include "morlix/render/core/job_id.hpp"
#include "morlix/render/core/refusals.hpp"

namespace morlix::render::core {
namespace {

bool is_finished(JobStatus status) { return is_final(status); }

}  // namespace

JobStore::JobStore(JobStoreLimits limits, ClockFn now) : limits_(limits), now_(std::move(now)) {}

// The caller holds mutex_. Only finished entries expire: one finished at time t is removed once
// now reaches t + ttl. Returns the number of video bytes freed.
std::size_t JobStore::purge_expired() {
  const auto now = now_();
  std::size_t freed = 0;
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (it->second.finished_at && now - *it->second.finished_at >= limits_.ttl) {
      if (it->second.video) {
        result_bytes_ -= it->second.video->size();
        freed += it->second.video->size();
      }
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
  return freed;
}

void JobStore::add(const std::string& id) {
  const std::lock_guard lock(mutex_);
  purge_expired();
  RenderJob job;
  job.status = JobStatus::queued;
  job.progress = kQueuedProgress;
  job.message = std::string(stage_message(JobStatus::queued));
  // A duplicate id overwrites the earlier entry.
  entries_.insert_or_assign(id, Entry{std::move(job), nullptr, std::nullopt});
}

void JobStore::remove(std::string_view id) {
  const std::lock_guard lock(mutex_);
  const auto it = entries_.find(id);
  if (it == entries_.end()) return;
  if (it->second.video) result_bytes_ -= it->second.video->size();
  entries_.erase(it);
}

void JobStore::advance(std::string_view id, JobStatus status, int progress) {
  const std::lock_guard lock(mutex_);
  const auto it = entries_.find(id);
  // Ignored for unknown or finished jobs, and when asked for a final status, which only complete,
  // fail and cancel set.
  if (it == entries_.end() || is_finished(it->second.job.status) || is_finished(status)) return;
  RenderJob& job = it->second.job;
  // The status moves only forward in enum order. Progress never goes back and is clamped to 0
  // through kVideoLast, so at 40 a report of 30 keeps 40.
  if (static_cast<int>(status) > static_cast<int>(job.status)) {
    job.status = status;
    job.message = std::string(stage_message(status));
  }
  job.progress = std::clamp(std::max(job.progress, progress), 0, kVideoLast);
}

void JobStore::finish(Entry& entry, JobStatus status) {
  entry.job.status = status;
  entry.job.message = std::string(stage_message(status));
  // finished_at starts the expiry clock and also orders eviction.
  entry.finished_at = now_();
}

void JobStore::complete(std::string_view id, VideoBytes video) {
  const std::lock_guard lock(mutex_);
  purge_expired();
  const auto it = entries_.find(id);
  if (it == entries_.end() || is_finished(it->second.job.status)) return;
  // A null video counts as zero bytes.
  const std::size_t size = video ? video->size() : 0;
  if (size > limits_.result_bytes_cap) {
    finish(it->second, JobStatus::failed);
    it->second.job.error = "The finished video is too large for this service to keep.";
    it->second.job.code = ErrorCode::internal;
    return;
  }
  // Drop the oldest finished videos until this one fits.
  while (result_bytes_ + size > limits_.result_bytes_cap) {
    auto oldest = entries_.end();
    for (auto e = entries_.begin(); e != entries_.end(); ++e) {
      if (e->second.video &&
          (oldest == entries_.end() || *e->second.finished_at < *oldest->second.finished_at)) {
        oldest = e;
      }
    }
    // Stops when no video is left. Since size is already within the cap, the loop ends once the
    // held bytes reach zero.
    if (oldest == entries_.end()) break;
    result_bytes_ -= oldest->second.video->size();
    entries_.erase(oldest);
  }
  // The job being completed holds no video yet, so it can never be its own eviction candidate.
  finish(it->second, JobStatus::completed);
  it->second.job.progress = 100;
  it->second.video = std::move(video);
  result_bytes_ += size;
}

void JobStore::fail(std::string_view id, std::string error, ErrorCode code) {
  const std::lock_guard lock(mutex_);
  const auto it = entries_.find(id);
  if (it == entries_.end() || is_finished(it->second.job.status)) return;
  finish(it->second, JobStatus::failed);
  // An empty error text is replaced with a generic message.
  it->second.job.error = error.empty() ? std::string("Video rendering failed.") : std::move(error);
  it->second.job.code = code;
}

Status JobStore::cancel(std::string_view id) {
  const std::lock_guard lock(mutex_);
  purge_expired();
  const auto it = entries_.find(id);
  if (it == entries_.end()) return no_such_job();
  RenderJob& job = it->second.job;
  // Cancelling an already cancelled job succeeds again; any other finished job is refused with its
  // final status.
  if (is_finished(job.status)) {
    if (job.code == ErrorCode::cancelled) return {};
    return already_ended(job.status);
  }
  // A cancel is stored as a failure with the cancelled code. The entry ends here, before the
  // worker has stopped, so the later complete or fail from the worker is ignored.
  finish(it->second, JobStatus::failed);
  job.error = std::string(kCancelledDetail);
  job.code = ErrorCode::cancelled;
  return {};
}

std::optional<RenderJob> JobStore::find(std::string_view id) {
  const std::lock_guard lock(mutex_);
  purge_expired();
  const auto it = entries_.find(id);
  if (it == entries_.end()) return std::nullopt;
  return it->second.job;
}

VideoBytes JobStore::video(std::string_view id) {
  const std::lock_guard lock(mutex_);
  purge_expired();
  const auto it = entries_.find(id);
  if (it == entries_.end()) return nullptr;
  return it->second.video;
}

std::size_t JobStore::sweep() {
  const std::lock_guard lock(mutex_);
  return purge_expired();
}

JobCounts JobStore::counts() {
  const std::lock_guard lock(mutex_);
  purge_expired();
  JobCounts counts;
  // Every status starts at zero, so each one appears in the counts even when no jobs are held.
  for (const auto status :
       {JobStatus::queued, JobStatus::removing_background, JobStatus::generating_silhouette,
        JobStatus::rendering_video, JobStatus::completed, JobStatus::failed}) {
    counts.by_status[status] = 0;
  }
  for (const auto& [id, entry] : entries_) ++counts.by_status[entry.job.status];
  counts.result_bytes = result_bytes_;
  return counts;
}

}  // namespace morlix::render::core
