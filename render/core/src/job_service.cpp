/*
 * Runs render jobs and photo cut-outs on a pool of worker threads behind a bounded queue. submit
 * checks the request, takes the photo from the photo cache or from the request, records the job as
 * queued in the JobStore and wakes a worker. Workers serve waiting photo cut-outs before jobs.
 * They run each job through run_job with an observer that reports progress, stage times and
 * cancellation, then record the outcome in the store. The photo cache lets jobs and previews of
 * the same photo bytes share one cut-out. start builds every worker's stages before any thread
 * runs, and destruction stops and joins all workers.
 */
#include "morlix/render/core/job_service.hpp"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <variant>
#include <vector>

#include "morlix/render/core/event_log.hpp"
#include "morlix/render/core/job_id.hpp"
#include "morlix/render/core/job_run.hpp"
#include "morlix/render/core/metrics_text.hpp"
#include "morlix/render/core/photo_cache.hpp"
#include "morlix/render/core/png_encode.hpp"
#include "morlix/render/core/refusals.hpp"
#include "morlix/render/core/submit_check.hpp"

namespace morlix::render::core {
namespace {

// A job waiting in the queue: its id, the shared photo bytes, the photo's cache id and the checked
// choices.
struct QueuedJob {
  std::string id;
  PhotoBytes photo;
  std::string photo_id;
  JobChoices choices;
};

// A cut-out's time when none has been measured here yet.
constexpr double kFirstCutoutGuess = 2.0;

// Running totals for one pipeline stage, reported as the sum and count of a summary metric.
struct StageStats {
  double seconds = 0;
  std::uint64_t count = 0;
};

}  // namespace

class JobService::Impl {
 public:
  // The store and the photo cache share the result lifetime and the clock. The photo cache is
  // bounded by its own byte cap and by the queue capacity.
  Impl(JobServiceOptions options)
      : options_(std::move(options)),
        store_({options_.result_ttl, options_.result_bytes_cap}, options_.clock),
        photos_({options_.result_ttl, options_.photo_bytes_cap, options_.queue_capacity},
                options_.clock) {}

  // The cancel flag goes up first so running pipelines stop. stopping_ is set under the mutex so a
  // waiting worker sees it once woken. Only after that are the threads joined.
  ~Impl() {
    // A running job stops at its next frame, so closing the service never waits out a render.
    cancelling_.store(true);
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    workers_.clear();  // joins
  }

  // stages_ is filled before any thread starts and is not resized afterwards. Each thread keeps a
  // reference to its own element, found by index.
  void start_workers(std::vector<WorkerStages> stages) {
    stages_ = std::move(stages);
    for (std::size_t i = 0; i < stages_.size(); ++i) {
      workers_.emplace_back([this, i] { work(stages_[i]); });
    }
  }

  Result<std::string> submit(SubmitRequest request) {
    auto checked = check_submit(request);
    if (!checked) return std::unexpected(checked.error());
    QueuedJob queued;
    // A photo_id means the photo was sent ahead. Its bytes must still be in the cache, otherwise
    // the cache's error is returned.
    if (!request.photo_id.empty()) {
      auto held = photos_.bytes(request.photo_id);
      if (!held) return std::unexpected(held.error());
      queued.photo = std::move(*held);
      queued.photo_id = std::move(request.photo_id);
    } else {
      // The id is computed from the bytes before they are moved into the shared buffer.
      queued.photo_id = photo_id_of(request.photo);
      queued.photo = std::make_shared<const std::vector<std::uint8_t>>(std::move(request.photo));
    }

    // Made before the lock is taken; it throws if the system random source fails.
    std::string id = new_job_id();
    {
      const std::lock_guard lock(mutex_);
      // Checked again under the lock, so no job is queued once the destructor has started.
      if (stopping_) return shutting_down();
      // Only jobs still waiting count towards capacity; jobs that workers are running do not.
      if (queue_.size() >= options_.queue_capacity) {
        log_event("job_rejected", {{"reason", std::string_view("queue_full")},
                                   {"queue", static_cast<long long>(queue_.size())}});
        return queue_full();
      }
      // The store entry exists before any worker can pop the job, so status queries and progress
      // updates always find it.
      store_.add(id);
      queued.id = id;
      queued.choices = std::move(checked->choices);
      queue_.push_back(std::move(queued));
      ++submitted_;
    }
    wake_.notify_one();
    log_event("job_queued", {{"job", log_job(id)},
                             {"width", static_cast<long long>(checked->photo.width)},
                             {"height", static_cast<long long>(checked->photo.height)}});
    return id;
  }

  Result<RenderJob> status(std::string_view id) {
    // An id of the wrong shape is refused as unknown without touching the store.
    if (!looks_like_job_id(id)) return no_such_job();
    auto job = store_.find(id);
    if (!job) return no_such_job();
    return *job;
  }

  Result<std::shared_ptr<VideoSource>> result(std::string_view id) {
    if (!looks_like_job_id(id)) return no_such_job();
    const auto job = store_.find(id);
    if (!job) return no_such_job();
    // The job's stored state decides first whether a video may be returned, and its refusal passes
    // through unchanged.
    if (auto ready = has_video(*job); !ready) return std::unexpected(ready.error());
    auto video = store_.video(id);
    // The video can expire or be evicted between find and video; that case is reported as no such
    // job.
    if (!video) return no_such_job();
    return std::make_shared<HeldVideo>(std::move(video));
  }

  Status cancel(std::string_view id) {
    if (!looks_like_job_id(id)) return no_such_job();
    // The store marks the job as cancelled first and returns its refusal for an unknown or ended
    // job. Cancelling an already cancelled job succeeds again and is logged again.
    if (auto done = store_.cancel(id); !done) return done;
    {
      const std::lock_guard lock(mutex_);
      // A queued job gives its place back at once; a running one stops at its next check.
      std::erase_if(queue_, [&](const QueuedJob& job) { return job.id == id; });
      // The flag lives on the worker's stack. It stays valid while its entry is in running_, which
      // the worker erases under this same mutex.
      if (const auto running = running_.find(id); running != running_.end())
        running->second->store(true);
    }
    log_event("job_cancelled", {{"job", log_job(id)}});
    return {};
  }

  Result<PhotoState> submit_photo(std::vector<std::uint8_t> photo) {
    if (auto checked = check_photo(photo); !checked) return std::unexpected(checked.error());
    std::string id = photo_id_of(photo);
    {
      const std::lock_guard lock(mutex_);
      // Refuses new photos once the service is stopping.
      if (stopping_) return shutting_down();
    }
    auto added =
        photos_.add(id, std::make_shared<const std::vector<std::uint8_t>>(std::move(photo)));
    if (!added) return std::unexpected(added.error());
    // Only a pending photo is queued for a cut-out. A photo that is already made or has failed
    // just returns its state. The find keeps one id from being queued twice.
    if (added->state.status == PhotoStatus::pending) {
      // A photo only a queued job holds is made now too: somebody is looking at it.
      const std::lock_guard lock(mutex_);
      if (std::ranges::find(photo_queue_, id) == photo_queue_.end()) photo_queue_.push_back(id);
    }
    // Notified even when nothing was queued; a worker woken with both queues empty simply waits
    // again.
    wake_.notify_one();
    // Logged only when the cache reports the photo as newly added.
    if (added->fresh) log_event("photo_queued", {{"photo", log_job(id)}});
    return added->state;
  }

  Result<PhotoState> photo_status(std::string_view id) {
    if (!looks_like_photo_id(id)) return photo_expired();
    return photos_.state(id);
  }

  Result<std::string> photo_silhouette(std::string_view id) {
    if (!looks_like_photo_id(id)) return photo_expired();
    auto png = photos_.silhouette(id);
    if (!png) return std::unexpected(png.error());
    // Copies the PNG bytes into a string for the caller.
    return std::string((*png)->begin(), (*png)->end());
  }

  std::string metrics_text() {
    // Taken before mutex_ is locked; the store has its own lock.
    const JobCounts counts = store_.counts();
    MetricsText out;
    out.family({"morlix_jobs", "Jobs held by the service, by status.", "gauge"});
    for (const auto& [status, count] : counts.by_status)
      out.sample("morlix_jobs", "status=\"" + std::string(to_string(status)) + "\"", count);
    // The counters, queue length, worker count and stage stats are all read under the service
    // mutex, so they are consistent with one another.
    const std::lock_guard lock(mutex_);
    out.family(kJobsSubmittedMetric);
    out.sample(kJobsSubmittedMetric.name, "", submitted_);
    out.family(kJobsFinishedMetric);
    out.sample(kJobsFinishedMetric.name, "status=\"COMPLETED\"", completed_);
    out.sample(kJobsFinishedMetric.name, "status=\"FAILED\"", failed_);
    out.family(kQueueLengthMetric);
    out.sample(kQueueLengthMetric.name, "", queue_.size());
    out.family(kQueueCapacityMetric);
    out.sample(kQueueCapacityMetric.name, "", options_.queue_capacity);
    out.family({"morlix_workers", "Render worker threads.", "gauge"});
    out.sample("morlix_workers", "", workers_.size());
    out.family({"morlix_result_bytes", "Bytes of finished videos held.", "gauge"});
    out.sample("morlix_result_bytes", "", counts.result_bytes);
    out.family(
        {"morlix_photo_bytes", "Bytes of photos sent ahead and their cut-outs held.", "gauge"});
    out.sample("morlix_photo_bytes", "", photos_.held_bytes());
    out.family({"morlix_stage_duration_seconds", "Time spent in each pipeline stage.", "summary"});
    for (const Stage stage : kAllStages) {
      // Uses contains and at so the map is not modified. Stages never recorded report a zero sum
      // and count, so every stage appears.
      const StageStats stats = stage_stats_.contains(stage) ? stage_stats_.at(stage) : StageStats{};
      const std::string label = "stage=\"" + std::string(to_string(stage)) + "\"";
      out.sample("morlix_stage_duration_seconds_sum", label, stats.seconds);
      out.sample("morlix_stage_duration_seconds_count", label, stats.count);
    }
    return out.text();
  }

  int retry_after_seconds() const { return options_.retry_after_seconds; }

 private:
  void work(WorkerStages& stages) {
    while (true) {
      QueuedJob job;
      std::atomic<bool> job_cancelled{false};
      {
        std::unique_lock lock(mutex_);
        // Waking now and then frees expired videos even when nobody asks for anything.
        if (!wake_.wait_for(lock, options_.sweep_interval, [&] {
              return stopping_ || !queue_.empty() || !photo_queue_.empty();
            })) {
          lock.unlock();
          sweep();
          continue;
        }
        // Stopping wins over queued work, so jobs still in the queue are never run.
        if (stopping_) return;
        // A person is waiting for a photo's cut-out: it goes before any render.
        if (!photo_queue_.empty()) {
          std::string photo_id = std::move(photo_queue_.front());
          photo_queue_.pop_front();
          // The lock is released before the cut-out, so submits and cancels are not held up by it.
          lock.unlock();
          try {
            make_cutout(stages, photo_id);
          } catch (...) {
            // Publishing an error means the photo gets a result instead of staying claimed with
            // nothing ever published.
            photos_.publish(
                photo_id,
                fail(ErrorCode::internal, "The cut-out failed unexpectedly. Please try again."),
                {});
            log_event("photo_exception", {{"photo", log_job(photo_id)}});
          }
          continue;
        }
        // The queue is non-empty here: the predicate held, stopping_ was false and photo_queue_
        // was empty.
        job = std::move(queue_.front());
        queue_.pop_front();
        // Registered while the queue is still locked, so a cancel finds the job in one place.
        running_.emplace(job.id, &job_cancelled);
      }
      // Nothing may leave a thread body: the job fails instead of the process ending.
      try {
        // job and job_cancelled stay on this thread's stack for the whole run, and the observer's
        // lambdas hold references to them.
        run(stages, job, job_cancelled);
      } catch (...) {
        const Error failed = render_failed_unexpectedly().error();
        // store_.fail ignores a job that has already finished, so a job cancelled before the throw
        // keeps its cancelled state.
        store_.fail(job.id, failed.detail, failed.code);
        log_event("job_exception", {{"job", log_job(job.id)}});
      }
      const std::lock_guard lock(mutex_);
      // Erased under the lock before job_cancelled goes out of scope, so cancel never stores
      // through a dead pointer.
      running_.erase(job.id);
    }
  }

  // Finished videos are large blocks that the allocator keeps for reuse once freed; a service
  // whose results expired would otherwise hold its peak memory for good.
  void sweep() {
    // malloc_trim runs only when the sweep actually freed video bytes.
    if (store_.sweep() > 0) ::malloc_trim(0);
  }

  void record_stage(Stage stage, std::chrono::duration<double> seconds) {
    const std::lock_guard lock(mutex_);
    auto& stats = stage_stats_[stage];
    stats.seconds += seconds.count();
    ++stats.count;
    // Cut-out times feed a moving average. The first measurement is taken as is, and after that
    // each new one weighs 0.3. For example, from 2.0 s a 4.0 s cut-out gives 0.7*2.0 + 0.3*4.0 =
    // 2.6 s.
    if (stage == Stage::cutout)
      recent_cutout_ =
          recent_cutout_ <= 0 ? seconds.count() : 0.7 * recent_cutout_ + 0.3 * seconds.count();
  }

  double expected_cutout_seconds() {
    const std::lock_guard lock(mutex_);
    // Falls back to the fixed guess until a cut-out has been timed.
    return recent_cutout_ > 0 ? recent_cutout_ : kFirstCutoutGuess;
  }

  void make_cutout(WorkerStages& stages, const std::string& photo_id) {
    // Only the worker that claims the photo makes its cut-out, and every path below ends that
    // claim with a publish.
    const PhotoBytes bytes = photos_.claim(photo_id);
    if (!bytes) return;  // made meanwhile by a job, or expired
    const auto started = std::chrono::steady_clock::now();
    PipelineObserver observer;
    // A photo cut-out stops only when the service closes; nothing cancels a single photo.
    observer.cancelled = [this] { return cancelling_.load(); };
    observer.on_stage_time = [this](Stage stage, std::chrono::duration<double> seconds) {
      record_stage(stage, seconds);
    };
    auto prepared = prepare_photo(stages, *bytes, observer);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // The result is published on success and on failure, so the claim always ends. Only a
    // successful cut-out carries a silhouette PNG.
    if (prepared) {
      log_event("photo_ready", {{"photo", log_job(photo_id)},
                                {"seconds", seconds},
                                {"verdict", to_string(prepared->cutout.verdict)}});
      photos_.publish(photo_id, prepared->cutout, std::move(prepared->silhouette_png));
    } else {
      log_event("photo_failed", {{"photo", log_job(photo_id)},
                                 {"seconds", seconds},
                                 {"reason", std::string_view(prepared.error().detail)}});
      photos_.publish(photo_id, std::unexpected(prepared.error()), {});
    }
  }

  // A job's cut-out: the one its photo already has, the one another worker is making, or one
  // made here and kept for the photo's next job.
  Result<PhotoCutout> job_cutout(WorkerStages& stages, const QueuedJob& job, const RgbaImage& photo,
                                 const PipelineObserver& observer) {
    // Held like a photo sent ahead (from the job's start, not its submit, so a job refused or
    // cancelled in the queue leaves nothing waiting), so later jobs and previews of the same
    // bytes find its cut-out. When the cache cannot take it now, the job makes its own.
    photos_.add(job.photo_id, job.photo);
    // take is given the cancel check. A finished cut-out or a stored error returns at once; MakeIt
    // means this worker now holds the claim. Any other result leaves claimed false, so the job
    // cuts its own photo and publishes nothing.
    auto found = photos_.take(job.photo_id, observer.cancelled);
    if (auto* ready = std::get_if<PhotoCutout>(&found)) return *ready;
    if (auto* failed = std::get_if<Error>(&found)) return std::unexpected(*failed);
    const bool claimed = std::holds_alternative<PhotoCache::MakeIt>(found);
    // observer.cancelled is tested for emptiness before it is called.
    if (observer.cancelled && observer.cancelled()) {
      // A claim left unpublished would keep every later job of this photo waiting forever.
      auto stopped = stop_reason(observer);
      if (claimed) photos_.publish(job.photo_id, stopped, {});
      return stopped;
    }
    // Cut on this worker's own stages with no lock held.
    auto cutout = cut_photo(stages, photo, observer);
    // Only the claimant publishes. A failed cut-out is published with an empty preview. If the
    // preview PNG fails, the cut-out is still published without a preview.
    if (claimed) {
      std::vector<std::uint8_t> preview;
      if (cutout) {
        auto png =
            silhouette_preview_png(stages.silhouette(photo, *cutout->mask), kSilhouettePreviewSide);
        if (png) preview = std::move(*png);
      }
      photos_.publish(job.photo_id, cutout, std::move(preview));
    }
    return cutout;
  }

  void run(WorkerStages& stages, QueuedJob& job, const std::atomic<bool>& job_cancelled) {
    log_event("job_started", {{"job", log_job(job.id)}});
    const PipelineObserver observer = job_observer(job, job_cancelled);
    // Captures stages, job and observer by reference. It is only used inside run_job below, while
    // all three are alive.
    const CutoutSource source = [&](const RgbaImage& photo) {
      return job_cutout(stages, job, photo, observer);
    };
    JobRun run = run_job(job.id, stages, *job.photo, job.choices, observer, source);
    // Drops this job's share of the photo bytes before the outcome is recorded.
    job.photo.reset();
    // The flag is read after the run, so the log shows the cancel detail for a job the user
    // stopped.
    record_outcome(job.id, std::move(run), job_cancelled.load());
  }

  PipelineObserver job_observer(const QueuedJob& job, const std::atomic<bool>& job_cancelled) {
    PipelineObserver observer;
    // Stops on service close or on a user cancel; cancelled_by_user tells the two apart.
    observer.cancelled = [this, &job_cancelled] {
      return cancelling_.load() || job_cancelled.load();
    };
    observer.cancelled_by_user = [&job_cancelled] { return job_cancelled.load(); };
    observer.on_progress = [this, &job](JobStatus status, int progress) {
      // Progress goes to the store, which ignores backward steps and final statuses.
      store_.advance(job.id, status, progress);
    };
    observer.on_stage_time = [this, &job](Stage stage, std::chrono::duration<double> seconds) {
      record_stage(stage, seconds);
      log_event(
          "stage_done",
          {{"job", log_job(job.id)}, {"stage", to_string(stage)}, {"seconds", seconds.count()}});
    };
    observer.expected_cutout_seconds = [this] { return expected_cutout_seconds(); };
    return observer;
  }

  void record_outcome(const std::string& id, JobRun run, bool cancelled) {
    if (run.video) {
      const auto bytes = static_cast<long long>(run.video->size());
      // The size is read before the bytes are moved into the shared buffer.
      store_.complete(id, std::make_shared<const std::vector<std::uint8_t>>(std::move(*run.video)));
      log_event("job_completed",
                {{"job", log_job(id)}, {"seconds", run.seconds}, {"bytes", bytes}});
    } else {
      store_.fail(id, run.video.error().detail, run.video.error().code);
      log_event("job_failed", {{"job", log_job(id)},
                               {"seconds", run.seconds},
                               {"reason", cancelled ? kCancelledDetail
                                                    : std::string_view(run.video.error().detail)}});
    }
    // The store may itself have turned a completion into a failure (a video over the cap).
    const auto final_state = store_.find(id);
    // A job whose entry has already expired counts as failed.
    const std::lock_guard lock(mutex_);
    if (final_state && final_state->status == JobStatus::completed)
      ++completed_;
    else
      ++failed_;
  }

  // Declared before store_ and photos_, whose initializers read it.
  JobServiceOptions options_;
  JobStore store_;
  // Guards queue_, photo_queue_, recent_cutout_, stopping_, the counters, stage_stats_, running_
  // and the store call in submit.
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<QueuedJob> queue_;
  PhotoCache photos_;
  std::deque<std::string> photo_queue_;  // photos whose cut-out a person is waiting for
  double recent_cutout_ = 0;             // seconds, smoothed over the last few
  bool stopping_ = false;
  // Set once by the destructor and read without the mutex by every observer's cancel check.
  std::atomic<bool> cancelling_{false};
  std::uint64_t submitted_ = 0;
  std::uint64_t completed_ = 0;
  std::uint64_t failed_ = 0;
  std::map<Stage, StageStats> stage_stats_;
  // The cancel flag of each job a worker is running, by id.
  std::map<std::string, std::atomic<bool>*, std::less<>> running_;
  std::vector<WorkerStages> stages_;
  // Declared last, so it is destroyed before the members its threads use.
  std::vector<std::jthread> workers_;
};

// A queue capacity below 1 is refused before any stage is built. A stage failure returns before
// Impl exists, so no thread ever starts.
Result<std::unique_ptr<JobService>> JobService::start(JobServiceOptions options,
                                                      WorkerStagesFactory factory) {
  if (options.queue_capacity < 1)
    return fail(ErrorCode::internal, "The queue must take at least one job.");
  auto stages = make_worker_stages(options.workers, factory);
  if (!stages) return std::unexpected(stages.error());
  auto impl = std::make_unique<Impl>(std::move(options));
  impl->start_workers(std::move(*stages));
  return std::unique_ptr<JobService>(new JobService(std::move(impl)));
}

JobService::JobService(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here, where Impl is complete, so the unique_ptr can destroy it.
JobService::~JobService() = default;

Result<std::string> JobService::submit(SubmitRequest request) {
  return impl_->submit(std::move(request));
}
Result<RenderJob> JobService::status(std::string_view id) { return impl_->status(id); }
Result<std::shared_ptr<VideoSource>> JobService::result(std::string_view id) {
  return impl_->result(id);
}
Status JobService::cancel(std::string_view id) { return impl_->cancel(id); }
Result<PhotoState> JobService::submit_photo(std::vector<std::uint8_t> photo) {
  return impl_->submit_photo(std::move(photo));
}
Result<PhotoState> JobService::photo_status(std::string_view photo_id) {
  return impl_->photo_status(photo_id);
}
Result<std::string> JobService::photo_silhouette(std::string_view photo_id) {
  return impl_->photo_silhouette(photo_id);
}
int JobService::retry_after_seconds() const { return impl_->retry_after_seconds(); }
std::string JobService::metrics_text() { return impl_->metrics_text(); }

}  // namespace morlix::render::core
