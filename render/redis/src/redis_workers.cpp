/*
 * Runs a pool of render worker threads against the Redis job stream, plus one heartbeat thread.
 * Each worker has its own client and consumer name and loops: a waiting photo cut-out first,
 * otherwise a job whose lease expired or a new stream entry, which the take script must grant
 * before the photo is read, the video rendered, and the result stored or handed back. Running jobs
 * are shared through flights_, guarded by mutex_ together with stopping_. The heartbeat copies
 * that list to renew each job's lease, and the destructor stops and joins every thread before
 * removing the consumers from Redis.
 */
#include "morlix/render/redis/redis_workers.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <list>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "in_flight.hpp"
#include "job_fields.hpp"
#include "job_outcome.hpp"
#include "job_scripts.hpp"
#include "lease_keeper.hpp"
#include "morlix/render/core/event_log.hpp"
#include "morlix/render/core/job_id.hpp"
#include "morlix/render/core/job_run.hpp"
#include "progress_throttle.hpp"
#include "redis_client.hpp"
#include "redis_photos.hpp"
#include "takeover.hpp"

namespace morlix::render::redis {
namespace {

// While the store is unreachable, waits double from here (100, 200, 400 … 3200 ms) and then stay
// at 5 s.
constexpr auto kFirstBackoff = std::chrono::milliseconds(100);
constexpr auto kLongestBackoff = std::chrono::seconds(5);
// Short, so a photo's cut-out queued meanwhile is taken soon: a person is waiting for it.
constexpr std::string_view kReadBlockMs = "250";

std::string host_name() {
  char name[256] = {};
  // One byte is kept back so the zeroed buffer stays terminated even if the name fills it.
  if (gethostname(name, sizeof name - 1) != 0) return "host";
  return name;
}

// Entries come as [id, [field, value, ...]]; ours carry one field, "job".
std::optional<Entry> read_entry(ReplyView item) {
  // An entry of the wrong shape gives nullopt, and the caller treats that like no entry. If "job"
  // appears more than once, the last value wins; if it is missing, job_id stays empty.
  if (item.size() != 2 || !item[1].is_array()) return std::nullopt;
  Entry entry{std::string(item[0].text()), {}};
  const ReplyView fields = item[1];
  for (std::size_t i = 0; i + 1 < fields.size(); i += 2) {
    if (fields[i].text() == "job") entry.job_id = std::string(fields[i + 1].text());
  }
  return entry;
}

// What the take script hands a worker: the job's choices, and which delivery this is.
struct TakenJob {
  Result<core::JobChoices> choices;
  std::string delivery;
};

}  // namespace

class RedisWorkers::Impl {
 public:
  explicit Impl(RedisJobOptions options)
      : options_(std::move(options)),
        keys_(options_.prefix),
        photo_tasks_(options_),
        consumer_base_(host_name() + "-" + std::to_string(getpid())) {}

  // stopping_ is set under the lock before notify_all, so no pause or heartbeat wait can miss the
  // wake-up. say_goodbye runs only after every thread is joined and nothing else touches Redis.
  ~Impl() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    threads_.clear();  // joins the workers, then the heartbeat
    heartbeat_.reset();
    say_goodbye();
  }

  void start(std::vector<core::WorkerStages> stages) {
    stages_ = std::move(stages);
    // Every consumer name is created before any thread starts, because each thread holds
    // references into consumers_ and stages_, and a later push_back could move them. The heartbeat
    // also reads consumers_ without the lock.
    for (std::size_t i = 0; i < stages_.size(); ++i) {
      consumers_.push_back(consumer_base_ + "-" + std::to_string(i));
    }
    for (std::size_t i = 0; i < stages_.size(); ++i) {
      threads_.emplace_back([this, i] { work(consumers_[i], stages_[i]); });
    }
    heartbeat_.emplace([this] { beat(); });
    core::log_event("redis_workers_started",
                    {{"redis", std::string_view(options_.endpoint.redacted())},
                     {"prefix", std::string_view(options_.prefix)},
                     {"workers", static_cast<long long>(stages_.size())}});
  }

 private:
  // --- taking jobs -----------------------------------------------------------------------

  void work(const std::string& consumer, core::WorkerStages& stages) {
    // Each worker has its own connection, because one client is not shared between threads here.
    RedisClient client(options_.endpoint);
    auto backoff = kFirstBackoff;
    bool waiting = false;
    // Kept across loops so that each claim scan of pending jobs continues from where the last one
    // ended.
    std::string claim_cursor = "-";
    while (!stopping()) {
      // Cut-outs a person is waiting for go before any render.
      if (photo_tasks_.run_one(client, consumer, stages, [this] { return stopping(); })) continue;
      auto entry = next_entry(client, consumer, claim_cursor);
      // An error means the store could not be read. It is logged once per outage, and the backoff
      // grows until the store answers again.
      if (!entry) {
        if (!waiting) {
          core::log_event("worker_waiting_for_store",
                          {{"worker", std::string_view(consumer)},
                           {"redis", std::string_view(options_.endpoint.redacted())}});
        }
        waiting = true;
        pause(backoff);
        backoff = std::min<std::chrono::milliseconds>(backoff * 2, kLongestBackoff);
        continue;
      }
      if (waiting) core::log_event("worker_store_back", {{"worker", std::string_view(consumer)}});
      waiting = false;
      backoff = kFirstBackoff;
      // A reachable store with no entry, or an unreadable one, only resets the backoff, and the
      // loop asks again straight away.
      if (*entry) process(client, consumer, stages, **entry);
    }
  }

  // A job whose lease ran out comes first; then a new one, waiting up to a second for it.
  // Each look at the pending jobs goes on where the last one stopped, so with many jobs in
  // flight every one of them is looked at in turn.
  Result<std::optional<Entry>> next_entry(RedisClient& client, const std::string& consumer,
                                          std::string& claim_cursor) {
    const std::string stream = keys_.stream();
    auto claimed = claim_abandoned(client, keys_, options_.lease, consumer, claim_cursor);
    if (!claimed) return std::unexpected(claimed.error());
    if (*claimed) {
      core::log_event("job_taken_over", {{"job", core::log_job((*claimed)->job_id)},
                                         {"worker", std::string_view(consumer)}});
      return Entry{(*claimed)->entry_id, (*claimed)->job_id};
    }
    auto read = client.command({"XREADGROUP", "GROUP", kWorkerGroup, consumer, "COUNT", "1",
                                "BLOCK", kReadBlockMs, "STREAMS", stream, ">"});
    // If the group is missing, for example after Redis lost its data, it is created and the worker
    // returns no entry, so the next loop reads again.
    if (!read && read.error().detail.starts_with("NOGROUP")) {
      if (auto made = create_group(client); !made) return std::unexpected(made.error());
      return std::optional<Entry>();
    }
    if (!read) return std::unexpected(read.error());
    const ReplyView streams(read->get());
    // A timed-out read or an empty entry list comes back as no entry rather than an error.
    if (streams.size() == 0 || streams[0].size() != 2 || streams[0][1].size() == 0)
      return std::optional<Entry>();
    return read_entry(streams[0][1][0]);
  }

  // From the stream's start: after a restart without persistence nothing queued is skipped.
  Status create_group(RedisClient& client) {
    const std::string stream = keys_.stream();
    auto made = client.command({"XGROUP", "CREATE", stream, kWorkerGroup, "0", "MKSTREAM"});
    // BUSYGROUP means another worker created the group first, which counts as success.
    if (!made && !made.error().detail.starts_with("BUSYGROUP"))
      return std::unexpected(made.error());
    return {};
  }

  // --- one job ---------------------------------------------------------------------------

  void process(RedisClient& client, const std::string& consumer, core::WorkerStages& stages,
               const Entry& entry) {
    if (!core::looks_like_job_id(entry.job_id)) return drop_foreign(client, entry);
    const auto taken = take(client, entry);
    // When the take is refused or Redis fails, the entry is left unacknowledged, so it stays
    // pending.
    if (!taken) return;
    // Read with a plain GET, apart from the script (see job_scripts.hpp). Not reachable now:
    // the entry stays ours, and the lease brings it back.
    auto photo_reply = client.command({"GET", keys_.photo(entry.job_id)});
    if (!photo_reply) return;

    // Tracking the job lets the heartbeat keep its lease and pick up cancellations while it
    // renders.
    auto flight = std::make_shared<InFlight>();
    flight->consumer = consumer;
    flight->entry = entry;
    track(flight);
    core::log_event("job_started", {{"job", core::log_job(entry.job_id)},
                                    {"worker", std::string_view(consumer)},
                                    {"delivery", std::string_view(taken->delivery)}});
    const core::JobRun run = render(client, stages, *flight, *taken, ReplyView(photo_reply->get()));
    // Freed before settle, since finish may keep retrying for a long time while the store is down.
    // photo_view pointed into this reply, so it had to live through render.
    photo_reply->reset();  // the photo's bytes are no longer needed
    settle(client, *flight, run);
    untrack(flight);
  }

  // Not written by us: drop it rather than trip over it again.
  void drop_foreign(RedisClient& client, const Entry& entry) {
    const std::string stream = keys_.stream();
    // Both replies are ignored; if the call fails, the entry simply comes back later.
    client.command({"XACK", stream, kWorkerGroup, entry.entry_id});
    client.command({"XDEL", stream, entry.entry_id});
  }

  // The job, when the script hands it to this worker: not when its deliveries are used up,
  // and not when Redis cannot be reached (then the entry stays ours and the lease brings it
  // back).
  std::optional<TakenJob> take(RedisClient& client, const Entry& entry) {
    const std::string stream = keys_.stream();
    const std::string job = keys_.job(entry.job_id);
    const std::string photo_key = keys_.photo(entry.job_id);
    const std::string stats = keys_.stats();
    // Scripts take numbers as text. The running TTL covers both queue_ttl and result_ttl, and
    // final_ttl is result_ttl alone.
    const std::string max_deliveries = std::to_string(options_.max_deliveries);
    const std::string running_ttl = millis(options_.queue_ttl + options_.result_ttl);
    const std::string final_ttl = millis(options_.result_ttl);
    auto taken = client.command({"EVAL", scripts::kTake, "4", stream, job, photo_key, stats,
                                 entry.entry_id, kWorkerGroup, max_deliveries, running_ttl,
                                 final_ttl, core::stage_message(core::JobStatus::failed),
                                 kExhaustedDetail, error_code::internal});
    if (!taken) return std::nullopt;
    const ReplyView answer(taken->get());
    if (answer.size() == 0) return std::nullopt;
    if (answer[0].text() == "exhausted") {
      core::log_event("job_failed", {{"job", core::log_job(entry.job_id)},
                                     {"reason", std::string_view("deliveries exhausted")}});
      return std::nullopt;
    }
    // A "run" answer carries five choice strings and the delivery. Any other shape or word gives
    // nullopt, just like a failed call.
    if (answer[0].text() != "run" || answer.size() != 7) return std::nullopt;
    // Invalid choices do not stop the job here: render turns the error into a failed video, so it
    // is still recorded.
    return TakenJob{core::check_choices({answer[1].text(), answer[2].text(), answer[3].text(),
                                         answer[4].text(), answer[5].text()}),
                    std::string(answer[6].text())};
  }

  // The photo is gone only when the job was cancelled meanwhile: finishing then just
  // acknowledges it.
  core::JobRun render(RedisClient& client, core::WorkerStages& stages, InFlight& flight,
                      const TakenJob& taken, ReplyView photo_view) {
    // The two early failures report zero seconds of work.
    Result<std::vector<std::uint8_t>> video;
    if (!taken.choices) {
      video = std::unexpected(taken.choices.error());
    } else if (!photo_view.is_text()) {
      video = fail(ErrorCode::internal, "The photo is no longer in the job store.");
    } else {
      const std::string_view photo = photo_view.text();
      const std::span photo_bytes(reinterpret_cast<const std::uint8_t*>(photo.data()),
                                  photo.size());
      ProgressThrottle throttle;
      const core::PipelineObserver observer = job_observer(client, flight, throttle);
      return core::run_job(
          flight.entry.job_id, stages, photo_bytes, *taken.choices, observer,
          photo_tasks_.job_source(stages, photo_bytes, keys_.photo(flight.entry.job_id),
                                  flight.consumer, observer));
    }
    return {std::move(video), 0};
  }

  core::PipelineObserver job_observer(RedisClient& client, InFlight& flight,
                                      ProgressThrottle& throttle) {
    core::PipelineObserver observer;
    // The observer holds client, flight and throttle by reference; they stay valid because run_job
    // returns before render does. cancelled also stops the pipeline on shutdown or a lost lease,
    // while cancelled_by_user is true only for a user cancellation.
    observer.cancelled = [this, &flight] {
      return stopping() || flight.cancel_asked.load() || flight.lease_lost.load();
    };
    observer.cancelled_by_user = [&flight] { return flight.cancel_asked.load(); };
    observer.on_progress = [this, &client, &flight, &throttle](core::JobStatus status,
                                                               int progress) {
      if (throttle.due(status, progress)) report_progress(client, flight, status, progress);
    };
    observer.expected_cutout_seconds = [this] { return photo_tasks_.expected_cutout_seconds(); };
    return observer;
  }

  // A worker that stops hands an unfinished job back at once; a job whose lease is gone is
  // another worker's now.
  void settle(RedisClient& client, InFlight& flight, const core::JobRun& run) {
    // With a lost lease, nothing is written, because another worker may already own the job. A run
    // stopped by shutdown without a video is released instead of being stored as a failure; a user
    // cancellation or any finished run is stored.
    if (flight.lease_lost) {
      core::log_event("job_lease_lost", {{"job", core::log_job(flight.entry.job_id)}});
    } else if (!run.video && stopping() && !flight.cancel_asked) {
      release(client, flight);
    } else {
      finish(client, flight, run.video, run.seconds);
    }
  }

  void report_progress(RedisClient& client, InFlight& flight, core::JobStatus status,
                       int progress) {
    const std::string stream = keys_.stream();
    const std::string job = keys_.job(flight.entry.job_id);
    const std::string progress_text = std::to_string(progress);
    auto reply = client.command(
        {"EVAL", scripts::kProgress, "2", stream, job, flight.entry.entry_id, kWorkerGroup,
         flight.consumer, core::to_string(status), progress_text, core::stage_message(status)});
    // A missed report is harmless: the next one, or the heartbeat, carries on.
    if (reply) flight.heed(ReplyView(reply->get()).integer());
  }

  // The video is not lost to a short outage: the worker keeps it until Redis takes it or
  // the lease is gone.
  void finish(RedisClient& client, InFlight& flight, const Result<std::vector<std::uint8_t>>& video,
              double seconds) {
    const Outcome outcome = outcome_of(flight, video);
    auto backoff = kFirstBackoff;
    int attempts_while_stopping = 0;
    int uploads_lost = 0;
    while (true) {
      const auto verdict =
          store_outcome(client, keys_, options_.result_ttl, flight, outcome, video);
      // A verdict of -2 is stored again at once. After the third -2 in a row, it is logged as it
      // stands.
      if (verdict && *verdict == -2 && ++uploads_lost < 3) continue;
      if (verdict) return log_finish(flight, *verdict, outcome, video, seconds);
      // Only failures while stopping are counted, so shutdown gives up after three of them. A
      // running worker keeps retrying an unreachable store for as long as the lease holds.
      const bool giving_up = stopping() && ++attempts_while_stopping >= 3;
      if (!is_unreachable(verdict.error()) || flight.lease_lost || giving_up) {
        core::log_event("job_finish_lost", {{"job", core::log_job(flight.entry.job_id)}});
        return;
      }
      pause(backoff);
      backoff = std::min<std::chrono::milliseconds>(backoff * 2, kLongestBackoff);
    }
  }

  void release(RedisClient& client, InFlight& flight) {
    const std::string stream = keys_.stream();
    const std::string job = keys_.job(flight.entry.job_id);
    // The release script gets twice the lease, in milliseconds, as its idle argument.
    const std::string idle = millis(options_.lease * 2);
    client.command({"EVAL", scripts::kRelease, "2", stream, job, flight.entry.entry_id,
                    kWorkerGroup, flight.consumer, idle});
    core::log_event("job_released", {{"job", core::log_job(flight.entry.job_id)}});
  }

  // --- heartbeat -------------------------------------------------------------------------

  void track(const std::shared_ptr<InFlight>& flight) {
    const std::lock_guard lock(mutex_);
    flights_.push_back(flight);
  }
  void untrack(const std::shared_ptr<InFlight>& flight) {
    const std::lock_guard lock(mutex_);
    flights_.remove(flight);
  }

  void beat() {
    RedisClient client(options_.endpoint);
    LeaseKeeper keeper(keys_, options_.lease);
    const std::string stream = keys_.stream();
    const std::string running_ttl = millis(options_.queue_ttl + options_.result_ttl);
    while (true) {
      // The list is copied under the lock so Redis calls run without it. The shared_ptrs keep each
      // InFlight alive even if its worker untracks it meanwhile.
      std::list<std::shared_ptr<InFlight>> flights;
      {
        std::unique_lock lock(mutex_);
        if (stopping_) return;
        flights = flights_;
      }
      // While the store is down, the per-job heartbeats are skipped, and keeper chooses the next
      // interval from store_up.
      const bool store_up = keeper.beat(client, consumers_);
      if (store_up) keeper.watch(client);
      for (const auto& flight : flights) {
        if (!store_up) break;
        const std::string job = keys_.job(flight->entry.job_id);
        const std::string photo = keys_.photo(flight->entry.job_id);
        auto reply =
            client.command({"EVAL", scripts::kHeartbeat, "3", stream, job, photo,
                            flight->entry.entry_id, kWorkerGroup, flight->consumer, running_ttl});
        if (reply) flight->heed(ReplyView(reply->get()).integer());
      }
      std::unique_lock lock(mutex_);
      // The wait ends early when the destructor sets stopping_, so the heartbeat stops without
      // waiting a full interval.
      wake_.wait_for(lock, keeper.interval(store_up), [&] { return stopping_; });
    }
  }

  // Gone from the live count at once, and from the group when nothing is left pending.
  void say_goodbye() {
    // Short timeouts keep an unreachable Redis from holding up shutdown. The first failed ZREM
    // ends the goodbye for every consumer.
    RedisClient client(options_.endpoint, ClientTimeouts{std::chrono::milliseconds(500),
                                                         std::chrono::milliseconds(1000)});
    const std::string workers = keys_.workers();
    const std::string stream = keys_.stream();
    for (const auto& consumer : consumers_) {
      if (!client.command({"ZREM", workers, consumer})) return;
      auto pending = client.command({"XPENDING", stream, kWorkerGroup, "-", "+", "1", consumer});
      // A consumer that still has pending entries stays in the group.
      if (pending && ReplyView(pending->get()).size() == 0) {
        client.command({"XGROUP", "DELCONSUMER", stream, kWorkerGroup, consumer});
      }
    }
  }

  bool stopping() {
    const std::lock_guard lock(mutex_);
    return stopping_;
  }
  void pause(std::chrono::milliseconds how_long) {
    std::unique_lock lock(mutex_);
    // Returns as soon as stopping_ is set, so backoffs never delay shutdown.
    wake_.wait_for(lock, how_long, [&] { return stopping_; });
  }

  RedisJobOptions options_;
  RedisKeys keys_;
  PhotoTasks photo_tasks_;
  std::string consumer_base_;
  std::vector<std::string> consumers_;
  std::vector<core::WorkerStages> stages_;
  std::mutex mutex_;
  std::condition_variable wake_;
  // Guarded by mutex_ and only ever changes from false to true.
  bool stopping_ = false;
  // Jobs now rendering, added and removed by the workers and copied by the heartbeat, always under
  // mutex_.
  std::list<std::shared_ptr<InFlight>> flights_;
  std::vector<std::jthread> threads_;
  std::optional<std::jthread> heartbeat_;
};

Result<std::unique_ptr<RedisWorkers>> RedisWorkers::start(RedisJobOptions options, int workers,
                                                          core::WorkerStagesFactory factory) {
  // The stages are built first, so a factory failure returns before any thread or Redis connection
  // exists.
  auto stages = core::make_worker_stages(workers, factory);
  if (!stages) return std::unexpected(stages.error());
  auto impl = std::make_unique<Impl>(std::move(options));
  impl->start(std::move(*stages));
  return std::unique_ptr<RedisWorkers>(new RedisWorkers(std::move(impl)));
}

RedisWorkers::RedisWorkers(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
RedisWorkers::~RedisWorkers() = default;

}  // namespace morlix::render::redis
