/*
 * Turns a worker's render result into the job's final fields, stores them through the finish
 * script, and logs what the store answered. outcome_of picks the status, detail and code.
 * store_outcome first uploads a finished video under the worker's own upload key, then runs
 * kFinish, so the move into place and the status change happen together. log_finish turns the
 * script's verdict into a single event.
 */
#include "job_outcome.hpp"

#include <string_view>

#include "job_fields.hpp"
#include "job_scripts.hpp"
#include "morlix/render/core/event_log.hpp"

namespace morlix::render::redis {

Outcome outcome_of(const InFlight& flight, const Result<std::vector<std::uint8_t>>& video) {
  Outcome outcome;
  outcome.status = video ? core::JobStatus::completed : core::JobStatus::failed;
  // The cancel is checked before the render's error: the error the cancel caused is replaced by
  // the cancelled detail and code.
  if (!video && flight.cancel_asked) {
    outcome.detail = kCancelledDetail;
    outcome.code = error_code::cancelled;
  } else if (!video) {
    outcome.detail = video.error().detail;
    outcome.code = to_string(video.error().code);
  }
  return outcome;
}

Result<long long> store_outcome(RedisClient& client, const RedisKeys& keys,
                                std::chrono::milliseconds result_ttl, const InFlight& flight,
                                const Outcome& outcome,
                                const Result<std::vector<std::uint8_t>>& video) {
  const std::string stream = keys.stream();
  const std::string job = keys.job(flight.entry.job_id);
  const std::string photo = keys.photo(flight.entry.job_id);
  const std::string video_key = keys.video(flight.entry.job_id);
  const std::string stats = keys.stats();
  const std::string ttl = millis(result_ttl);
  const std::string upload = keys.upload(flight.entry.job_id, flight.consumer);
  // The video goes up with a plain SET and the script moves it into place (see
  // job_scripts.hpp).
  if (video) {
    const std::string_view bytes(reinterpret_cast<const char*>(video->data()), video->size());
    // The upload gets result_ttl as its expiry, so an upload whose finish script never runs does
    // not stay behind.
    auto stored = client.command({"SET", upload, bytes, "PX", ttl});
    if (!stored) return std::unexpected(stored.error());
  }
  // The call passes six keys, then ARGV in the script's order: entry, group, consumer, final ttl,
  // outcome, message, error, code.
  auto reply = client.command({"EVAL", scripts::kFinish, "6", stream, job, photo, video_key, stats,
                               upload, flight.entry.entry_id, kWorkerGroup, flight.consumer, ttl,
                               core::to_string(outcome.status), core::stage_message(outcome.status),
                               outcome.detail, outcome.code});
  if (!reply) return std::unexpected(reply.error());
  return ReplyView(reply->get()).integer();
}

void log_finish(const InFlight& flight, long long verdict, const Outcome& outcome,
                const Result<std::vector<std::uint8_t>>& video, double seconds) {
  const std::string_view job = core::log_job(flight.entry.job_id);
  if (verdict == -1) {
    core::log_event("job_lease_lost", {{"job", job}});
  } else if (verdict == -2) {
    core::log_event("job_finish_lost", {{"job", job}});
  } else if (verdict == 1 && video) {
    core::log_event(
        "job_completed",
        {{"job", job}, {"seconds", seconds}, {"bytes", static_cast<long long>(video->size())}});
  } else {
    core::log_event(
        "job_failed",
        {{"job", job}, {"seconds", seconds}, {"reason", std::string_view(outcome.detail)}});
  }
}

}  // namespace morlix::render::redis
