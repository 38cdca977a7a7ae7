/*
 * Runs the API side of render jobs against Redis. Each call borrows a pooled client and turns a
 * job id into keys through RedisKeys. It then either reads the job hash directly or runs a script
 * from job_scripts.hpp, so each check and its writes happen together on the server. Failed
 * commands pass through public_store_error, so an outage stays a 503 and a server refusal is
 * logged and shown as a plain sentence. Photo calls go to the photos_ member, which shares the
 * same options and pool. RedisJobEngine only forwards each call to its Impl.
 */
#include "morlix/render/redis/redis_job_engine.hpp"

#include <charconv>

#include "client_pool.hpp"
#include "job_fields.hpp"
#include "job_scripts.hpp"
#include "morlix/render/core/event_log.hpp"
#include "morlix/render/core/job_id.hpp"
#include "morlix/render/core/metrics_text.hpp"
#include "morlix/render/core/refusals.hpp"
#include "morlix/render/core/submit_check.hpp"
#include "redis_photos.hpp"
#include "stored_video.hpp"

namespace morlix::render::redis {
namespace {

// Reads a decimal field. Empty text (a nil or missing field), a non-number or a value out of int
// range leaves 0, because from_chars writes nothing when it fails.
int to_int(std::string_view text) {
  int value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

}  // namespace

class RedisJobEngine::Impl {
 public:
  explicit Impl(RedisJobOptions options)
      : options_(std::move(options)),
        keys_(options_.prefix),
        pool_(std::make_shared<ClientPool>(options_.endpoint)) {}

  Result<std::string> submit(core::SubmitRequest request) {
    auto checked = core::check_submit(request);
    if (!checked) return std::unexpected(checked.error());
    std::string id = core::new_job_id();
    const std::string capacity = std::to_string(options_.queue_capacity);
    // Photo and job are kept for the wait in the queue plus the time a result is kept; e.g. a 10
    // min queue TTL and a 30 min result TTL keep them for 40 min.
    const std::string pending_ttl = millis(options_.queue_ttl + options_.result_ttl);
    const std::string queued_progress = std::to_string(core::kQueuedProgress);
    const std::string stream = keys_.stream();
    const std::string job = keys_.job(id);
    const std::string photo_key = keys_.photo(id);
    const std::string stats = keys_.stats();
    // A view of the request's bytes, not a copy; it stays valid because request lives for the
    // whole call.
    const std::string_view photo(reinterpret_cast<const char*>(request.photo.data()),
                                 request.photo.size());
    auto client = pool_->borrow();
    // A full queue answers before the photo is sent; the script below decides for certain.
    auto waiting = client->command({"EVAL", scripts::kWaiting, "1", stream, kWorkerGroup});
    if (!waiting) return public_store_error(waiting.error());
    // E.g. with capacity 100, a count of 100 refuses at once and saves the photo upload. A count
    // of 99 goes on, and kSubmit checks again because others may queue in between.
    if (ReplyView(waiting->get()).integer() >= static_cast<long long>(options_.queue_capacity))
      return queue_full();
    // The photo goes in with a plain SET (see job_scripts.hpp), or is copied from one sent
    // ahead; the script then queues the job or, with the queue full after all, deletes it again.
    if (!request.photo_id.empty()) {
      // copy_for_job borrows its own client and already maps store errors, so its error is
      // returned as it is. An unknown or expired photo id answers photo_expired.
      if (auto copied = photos_.copy_for_job(request.photo_id, photo_key,
                                             options_.queue_ttl + options_.result_ttl);
          !copied)
        return std::unexpected(copied.error());
    } else if (auto stored = client->command({"SET", photo_key, photo, "PX", pending_ttl});
               !stored) {
      return public_store_error(stored.error());
    }
    // The "4" must match the four keys that come before the arguments; the order of both lists is
    // what kSubmit reads.
    auto reply =
        client->command({"EVAL", scripts::kSubmit, "4", stream, job, photo_key, stats, capacity,
                         kWorkerGroup, pending_ttl, id, request.name,
                         to_string(checked->choices.theme), to_string(checked->choices.font_style),
                         to_string(checked->choices.lang), to_string(checked->choices.format),
                         core::stage_message(core::JobStatus::queued), queued_progress});
    if (!reply) {
      client->command({"DEL", photo_key});  // when it can; otherwise the photo expires
      return public_store_error(reply.error());
    }
    // An answer of 0 or below is a refusal. Any positive answer means the job was queued and its
    // id is returned.
    const long long queued = ReplyView(reply->get()).integer();
    if (queued == 0) return queue_full();
    if (queued < 0) return store_unreachable();  // the server restarted between the two
    core::log_event("job_queued", {{"job", core::log_job(id)},
                                   {"width", static_cast<long long>(checked->photo.width)},
                                   {"height", static_cast<long long>(checked->photo.height)}});
    return id;
  }

  Result<core::RenderJob> status(std::string_view id) {
    // A malformed id is refused before any round trip, just like an unknown one.
    if (!core::looks_like_job_id(id)) return no_such_job();
    const std::string job = keys_.job(id);
    auto client = pool_->borrow();
    auto reply =
        client->command({"HMGET", job, "status", "progress", "message", "error", "code", "notice"});
    if (!reply) return public_store_error(reply.error());
    const ReplyView fields(reply->get());
    // HMGET answers one element per field, with nil for a missing one. A missing job hash gives
    // six nils, so a nil status means there is no such job.
    if (fields.size() != 6 || fields[0].is_nil()) return no_such_job();
    // A status text that parse_status rejects is treated as no such job rather than guessed.
    const auto status = parse_status(fields[0].text());
    if (!status) return no_such_job();
    core::RenderJob answer;
    answer.status = *status;
    answer.progress = to_int(fields[1].text());
    answer.message = std::string(fields[2].text());
    // A notice is shown only while the job is still running, and its canned message replaces the
    // stored one. An unknown notice id leaves the stored message.
    if (fields[5].is_text() && *status != core::JobStatus::completed &&
        *status != core::JobStatus::failed) {
      answer.notice = from_id<JobNotice>(fields[5].text());
      if (answer.notice) answer.message = std::string(core::notice_message(*answer.notice));
    }
    // Only failed jobs carry an error. A missing or unknown code falls back to internal.
    if (*status == core::JobStatus::failed) {
      answer.error = std::string(fields[3].text());
      answer.code = from_id<ErrorCode>(fields[4].text()).value_or(ErrorCode::internal);
    }
    return answer;
  }

  // Only the video's length is read here; its bytes are read as the download is sent.
  Result<std::shared_ptr<core::VideoSource>> result(std::string_view id) {
    // Goes through status first, so an unknown or malformed id is refused before the video key is
    // read. has_video then decides whether this job has a video to serve.
    auto job = status(id);
    if (!job) return std::unexpected(job.error());
    if (auto ready = core::has_video(*job); !ready) return std::unexpected(ready.error());
    std::string video = keys_.video(id);
    auto client = pool_->borrow();
    auto reply = client->command({"STRLEN", video});
    if (!reply) return public_store_error(reply.error());
    const long long size = ReplyView(reply->get()).integer();
    if (size <= 0) return no_such_job();  // expired since the status was read
    // The StoredVideo gets its own share of the pool, so its later reads do not depend on this
    // call's client.
    return std::make_shared<StoredVideo>(pool_, std::move(video), static_cast<std::uint64_t>(size));
  }

  Status cancel(std::string_view id) {
    if (!core::looks_like_job_id(id)) return no_such_job();
    const std::string job = keys_.job(id);
    const std::string photo = keys_.photo(id);
    const std::string stats = keys_.stats();
    const std::string ttl = millis(options_.result_ttl);
    auto client = pool_->borrow();
    // kCancel gets the job, photo and stats keys, the result TTL, and then the failed-stage
    // message, kCancelledDetail and the cancelled code.
    auto reply = client->command({"EVAL", scripts::kCancel, "3", job, photo, stats, ttl,
                                  core::stage_message(core::JobStatus::failed), kCancelledDetail,
                                  error_code::cancelled});
    if (!reply) return public_store_error(reply.error());
    // 0 means no such job, 2 already completed, 3 already failed. Any other value counts as
    // cancelled and is logged.
    switch (ReplyView(reply->get()).integer()) {
      case 0:
        return no_such_job();
      case 2:
        return core::already_ended(core::JobStatus::completed);
      case 3:
        return core::already_ended(core::JobStatus::failed);
      default:
        core::log_event("job_cancelled", {{"job", core::log_job(id)}});
        return {};
    }
  }

  std::string metrics_text() {
    const std::string stream = keys_.stream();
    const std::string workers = keys_.workers();
    const std::string stats = keys_.stats();
    const std::string lease = millis(options_.lease);
    auto client = pool_->borrow();
    auto reply = client->command(
        {"EVAL", scripts::kMetrics, "3", stream, workers, stats, kWorkerGroup, lease});
    core::MetricsText out;
    out.family({"morlix_job_store_up", "Whether the job store answered.", "gauge"});
    // On a failed command, or an answer that is not six long, only the up gauge is written, as 0,
    // so the text is still a valid scrape.
    if (!reply || ReplyView(reply->get()).size() != 6) {
      out.sample("morlix_job_store_up", "", 0);
      return out.text();
    }
    // The six values come in script order: waiting, in flight, live workers, submitted, completed,
    // failed.
    const ReplyView values(reply->get());
    out.sample("morlix_job_store_up", "", 1);
    out.family(core::kQueueLengthMetric);
    out.sample(core::kQueueLengthMetric.name, "", values[0].integer());
    out.family(core::kQueueCapacityMetric);
    out.sample(core::kQueueCapacityMetric.name, "", options_.queue_capacity);
    out.family({"morlix_jobs_in_flight", "Jobs a worker holds right now.", "gauge"});
    out.sample("morlix_jobs_in_flight", "", values[1].integer());
    out.family({"morlix_workers_live", "Workers whose heartbeat is within one lease.", "gauge"});
    out.sample("morlix_workers_live", "", values[2].integer());
    out.family(core::kJobsSubmittedMetric);
    out.sample(core::kJobsSubmittedMetric.name, "", values[3].integer());
    out.family(core::kJobsFinishedMetric);
    out.sample(core::kJobsFinishedMetric.name, "status=\"COMPLETED\"", values[4].integer());
    out.sample(core::kJobsFinishedMetric.name, "status=\"FAILED\"", values[5].integer());
    return out.text();
  }

  int retry_after_seconds() const { return options_.retry_after_seconds; }

  Status health() {
    auto client = pool_->borrow();
    auto reply = client->command({"PING"});
    if (!reply) return public_store_error(reply.error());
    return {};
  }

 private:
  // Both refusals for a full queue come through here, the early count and the script's 0, so each
  // one is logged once before the core error is returned.
  static std::unexpected<Error> queue_full() {
    core::log_event("job_rejected", {{"reason", std::string_view("queue_full")}});
    return core::queue_full();
  }

  RedisJobOptions options_;
  RedisKeys keys_;
  std::shared_ptr<ClientPool> pool_;

 public:
  // Declared after options_ and pool_ because its initializer reads both; above them it would be
  // built from members not yet initialized.
  RedisPhotoApi photos_{options_, pool_};
};

RedisJobEngine::RedisJobEngine(RedisJobOptions options)
    : impl_(std::make_unique<Impl>(std::move(options))) {}
RedisJobEngine::~RedisJobEngine() = default;

Result<std::string> RedisJobEngine::submit(core::SubmitRequest request) {
  return impl_->submit(std::move(request));
}
Result<core::RenderJob> RedisJobEngine::status(std::string_view id) { return impl_->status(id); }
Result<std::shared_ptr<core::VideoSource>> RedisJobEngine::result(std::string_view id) {
  return impl_->result(id);
}
Status RedisJobEngine::cancel(std::string_view id) { return impl_->cancel(id); }
Result<core::PhotoState> RedisJobEngine::submit_photo(std::vector<std::uint8_t> photo) {
  return impl_->photos_.submit(std::move(photo));
}
Result<core::PhotoState> RedisJobEngine::photo_status(std::string_view photo_id) {
  return impl_->photos_.status(photo_id);
}
Result<std::string> RedisJobEngine::photo_silhouette(std::string_view photo_id) {
  return impl_->photos_.silhouette(photo_id);
}
Status RedisJobEngine::health() { return impl_->health(); }
int RedisJobEngine::retry_after_seconds() const { return impl_->retry_after_seconds(); }
std::string RedisJobEngine::metrics_text() { return impl_->metrics_text(); }

}  // namespace morlix::render::redis
