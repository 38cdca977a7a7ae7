/*
 * Shares one cut-out per photo through Redis. A photo's id comes from its bytes, so a photo sent
 * twice finds the first one's state. submit stores the bytes and queues a stream task; status and
 * silhouette read state through kTouch, and copy_for_job hands a photo to a job. Workers take
 * tasks in run_one, claiming ones idle past a lease first, cut them in run_task, and hand the
 * result to publish, which uploads PNGs and lets kFinish settle the state. job_source gives a
 * render job that cut-out by waiting for it, helping with it, or making it itself.
 */
#include "redis_photos.hpp"

#include <thread>

#include "job_fields.hpp"
#include "morlix/render/core/event_log.hpp"
#include "morlix/render/core/png_encode.hpp"
#include "morlix/render/core/refusals.hpp"
#include "morlix/render/core/submit_check.hpp"
#include "photo_scripts.hpp"

namespace morlix::render::redis {
namespace {

// How long job_source sleeps between polls when run_one found no task to run.
constexpr auto kPendingPoll = std::chrono::milliseconds(50);
// Seconds reported before any cut-out has been timed.
constexpr double kFirstCutoutGuess = 2.0;
constexpr std::string_view kCutoutFailedDetail =
    "The cut-out failed three times in a row, so it was stopped. Please try another photo.";

// Both views reinterpret the same bytes without copying, so each is valid only while its source
// buffer lives.
std::string_view as_text(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}
std::span<const std::uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// {status, verdict, error, code} as kTouch answers it.
core::PhotoState read_state(std::string_view id, ReplyView fields) {
  core::PhotoState state;
  state.photo_id = std::string(id);
  const std::string_view status = fields[0].text();
  // READY and FAILED are the only statuses read; any other text leaves state.status at the
  // PhotoState default. A missing verdict counts as ok, and a missing or unknown code counts as
  // internal.
  if (status == "READY") {
    state.status = core::PhotoStatus::ready;
    state.verdict = from_id<CutoutVerdict>(fields[1].text()).value_or(CutoutVerdict::ok);
  } else if (status == "FAILED") {
    state.status = core::PhotoStatus::failed;
    const ErrorCode code = from_id<ErrorCode>(fields[3].text()).value_or(ErrorCode::internal);
    state.error = Error{code, std::string(fields[2].text())};
  }
  return state;
}

}  // namespace

// --- the API node ----------------------------------------------------------------------------

RedisPhotoApi::RedisPhotoApi(const RedisJobOptions& options, std::shared_ptr<ClientPool> pool)
    : options_(options), keys_(options.prefix), pool_(std::move(pool)) {}

Result<core::PhotoState> RedisPhotoApi::status(std::string_view id) {
  // A malformed id answers photo_expired without a round trip, just like a photo the store no
  // longer holds.
  if (!core::looks_like_photo_id(id)) return core::photo_expired();
  const std::string hash = keys_.hash(id), bytes = keys_.bytes(id), mask = keys_.mask(id),
                    silhouette = keys_.silhouette(id), ttl = millis(options_.result_ttl);
  auto client = pool_->borrow();
  // kTouch gets the photo's four keys and the result TTL, and answers the four fields that
  // read_state reads.
  auto reply =
      client->command({"EVAL", photo_scripts::kTouch, "4", hash, bytes, mask, silhouette, ttl});
  if (!reply) return public_store_error(reply.error());
  const ReplyView fields(reply->get());
  // Any other shape of answer means the store holds no such photo.
  if (fields.size() != 4) return core::photo_expired();
  return read_state(id, fields);
}

Result<core::PhotoState> RedisPhotoApi::submit(std::vector<std::uint8_t> photo) {
  if (auto checked = core::check_photo(photo); !checked) return std::unexpected(checked.error());
  // The id depends only on the bytes. Only a photo_expired answer from status goes on to upload; a
  // known photo, or any other error such as an outage, is returned as status gave it.
  const std::string id = core::photo_id_of(photo);
  // Known already: no upload, no second cut-out.
  if (auto known = status(id); known || known.error().code != ErrorCode::photo_expired)
    return known;
  const std::string hash = keys_.hash(id), bytes = keys_.bytes(id), stream = keys_.stream();
  const std::string ttl = millis(options_.result_ttl);
  const std::string cap = std::to_string(options_.queue_capacity);
  auto client = pool_->borrow();
  // The bytes go in with a plain SET before the script runs, and they expire after the result TTL
  // if the script never takes them.
  auto stored = client->command({"SET", bytes, as_text(photo), "PX", ttl});
  if (!stored) return public_store_error(stored.error());
  auto reply = client->command(
      {"EVAL", photo_scripts::kSubmit, "3", hash, bytes, stream, ttl, id, cap, kWorkerGroup});
  if (!reply) return public_store_error(reply.error());
  // 1 means newly queued, -2 means the queue is full, and -1 answers store_unreachable. Any other
  // answer means the photo already had a state, which status then reads.
  switch (ReplyView(reply->get()).integer()) {
    case 1:
      core::log_event("photo_queued", {{"photo", core::log_job(id)}});
      return core::PhotoState{id, core::PhotoStatus::pending, std::nullopt, std::nullopt};
    case -2:
      // Nobody else holds these bytes (the script found no photo), so they go again.
      client->command({"DEL", bytes});
      return core::queue_full();
    case -1:
      return store_unreachable();
    default:
      return status(id);  // sent at the same moment by someone else
  }
}

Result<std::string> RedisPhotoApi::silhouette(std::string_view id) {
  // Goes through status first, so an unknown photo, a failed cut-out or one still pending answers
  // before the PNG is fetched.
  auto state = status(id);
  if (!state) return std::unexpected(state.error());
  if (state->status == core::PhotoStatus::failed) return std::unexpected(*state->error);
  if (state->status != core::PhotoStatus::ready) return core::silhouette_not_ready();
  auto client = pool_->borrow();
  auto reply = client->command({"GET", keys_.silhouette(id)});
  if (!reply) return public_store_error(reply.error());
  const ReplyView png(reply->get());
  // The silhouette key can expire after the status read; a nil GET then answers photo_expired.
  if (!png.is_text()) return core::photo_expired();
  return std::string(png.text());
}

Status RedisPhotoApi::copy_for_job(std::string_view id, const std::string& job_photo_key,
                                   std::chrono::milliseconds job_photo_ttl) {
  if (!core::looks_like_photo_id(id)) return core::photo_expired();
  const std::string hash = keys_.hash(id), bytes = keys_.bytes(id), mask = keys_.mask(id),
                    silhouette = keys_.silhouette(id), ttl = millis(options_.result_ttl),
                    job_ttl = millis(job_photo_ttl);
  auto client = pool_->borrow();
  // kCopyForJob gets the photo's four keys and the job's photo key, then both TTLs. Only an answer
  // of 1 means it was copied; anything else counts as expired.
  auto reply = client->command({"EVAL", photo_scripts::kCopyForJob, "5", hash, bytes, mask,
                                silhouette, job_photo_key, ttl, job_ttl});
  if (!reply) return public_store_error(reply.error());
  if (ReplyView(reply->get()).integer() != 1) return core::photo_expired();
  return {};
}

// --- the workers -----------------------------------------------------------------------------

PhotoTasks::PhotoTasks(const RedisJobOptions& options) : options_(options), keys_(options.prefix) {}

double PhotoTasks::expected_cutout_seconds() {
  // The lock lets render threads read the estimate while cut-outs record new times.
  const std::lock_guard lock(mutex_);
  return recent_cutout_ > 0 ? recent_cutout_ : kFirstCutoutGuess;
}

void PhotoTasks::record(double seconds) {
  const std::lock_guard lock(mutex_);
  // A running average: the first time is taken as it is, then each new time weighs 0.3. E.g. 2.0 s
  // and then a 4.0 s cut-out gives 0.7×2.0 + 0.3×4.0 = 2.6 s.
  recent_cutout_ = recent_cutout_ <= 0 ? seconds : 0.7 * recent_cutout_ + 0.3 * seconds;
}

bool PhotoTasks::run_one(RedisClient& client, const std::string& consumer,
                         core::WorkerStages& stages, const std::function<bool()>& stopping) {
  const std::string stream = keys_.stream();
  // A stream entry is [entry id, [field, value, ...]]. The photo id is the value after the "photo"
  // field, and stays empty when there is none; an unpaired last element is skipped.
  const auto entry_of = [](ReplyView item) -> std::optional<std::pair<std::string, std::string>> {
    if (item.size() != 2 || !item[1].is_array()) return std::nullopt;
    std::string photo;
    for (std::size_t i = 0; i + 1 < item[1].size(); i += 2)
      if (item[1][i].text() == "photo") photo = std::string(item[1][i + 1].text());
    return std::pair{std::string(item[0].text()), photo};
  };
  // command returns the server's error text as the detail, so a missing consumer group shows up as
  // text starting with NOGROUP.
  const auto no_group = [](const Result<RedisReply>& reply) {
    return !reply && reply.error().detail.starts_with("NOGROUP");
  };
  // A task whose worker went silent for a lease first, as with jobs.
  const std::string lease = millis(options_.lease);
  // XAUTOCLAIM from 0-0 with COUNT 1 moves at most one entry, idle longer than the lease, to this
  // consumer.
  auto claimed =
      client.command({"XAUTOCLAIM", stream, kWorkerGroup, consumer, lease, "0-0", "COUNT", "1"});
  // Creates the group (and the stream, read from its start) and ends this round without a task.
  // The answer is not checked, so a group another worker made first does no harm.
  if (no_group(claimed)) {
    client.command({"XGROUP", "CREATE", stream, kWorkerGroup, "0", "MKSTREAM"});
    return false;
  }
  if (!claimed) return false;
  std::optional<std::pair<std::string, std::string>> entry;
  const ReplyView taken(claimed->get());
  // The claim answers [next cursor, [entries], ...]; an empty entry list means nothing was stale.
  if (taken.size() >= 2 && taken[1].size() > 0) {
    entry = entry_of(taken[1][0]);
    if (entry)
      core::log_event("photo_taken_over", {{"photo", core::log_job(entry->second)},
                                           {"worker", std::string_view(consumer)}});
  }
  if (!entry) {
    // '>' asks only for entries never delivered to the group. Without BLOCK, the answer is nil at
    // once when there are none.
    auto read = client.command(
        {"XREADGROUP", "GROUP", kWorkerGroup, consumer, "COUNT", "1", "STREAMS", stream, ">"});
    if (!read) return false;
    const ReplyView streams(read->get());
    // The answer is [[stream, [entries]]]. A nil answer (size 0) or an empty entry list means
    // there is no new task.
    if (streams.size() == 0 || streams[0].size() != 2 || streams[0][1].size() == 0) return false;
    entry = entry_of(streams[0][1][0]);
  }
  if (!entry) return false;
  run_task(client, consumer, stages, stopping, entry->first, entry->second);
  // true only when a task ran; job_source sleeps only after a false.
  return true;
}

void PhotoTasks::run_task(RedisClient& client, const std::string& consumer,
                          core::WorkerStages& stages, const std::function<bool()>& stopping,
                          const std::string& entry, const std::string& id) {
  const std::string stream = keys_.stream();
  if (!core::looks_like_photo_id(id)) {
    // Not written by us: drop it rather than trip over it again.
    client.command({"XACK", stream, kWorkerGroup, entry});
    client.command({"XDEL", stream, entry});
    return;
  }
  const std::string hash = keys_.hash(id), bytes_key = keys_.bytes(id);
  const std::string ttl = millis(options_.result_ttl);
  const std::string max_deliveries = std::to_string(options_.max_deliveries);
  // kTake weighs this delivery against max_deliveries. Only the text "run" goes on; any other
  // answer, or a failed call, returns without touching the task here.
  auto taken = client.command({"EVAL", photo_scripts::kTake, "3", stream, hash, bytes_key, entry,
                               kWorkerGroup, max_deliveries, ttl, kCutoutFailedDetail,
                               error_code::internal});
  if (!taken || ReplyView(taken->get()).text() != "run") return;
  auto bytes = client.command({"GET", bytes_key});
  if (!bytes || !ReplyView(bytes->get()).is_text()) return;  // the lease brings it back
  const auto started = std::chrono::steady_clock::now();
  // The observer stops the pipeline when stopping says so, and feeds each cut-out stage time into
  // the running average.
  core::PipelineObserver observer;
  observer.cancelled = stopping;
  observer.on_stage_time = [&](core::Stage stage, std::chrono::duration<double> seconds) {
    if (stage == core::Stage::cutout) record(seconds.count());
  };
  auto prepared = core::prepare_photo(stages, as_bytes(ReplyView(bytes->get()).text()), observer);
  // The photo bytes were viewed straight from the reply, so it is freed only once prepare_photo is
  // done with them.
  bytes->reset();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // Stopped midway: the task stays pending and the next worker takes it over.
  if (!prepared && prepared.error().code == ErrorCode::shutting_down) return;
  if (prepared) {
    // An empty job photo key makes publish pass the photo's own bytes key to kFinish in that slot.
    publish(client, id, entry, consumer, prepared->cutout, prepared->silhouette_png, "");
    core::log_event("photo_ready", {{"photo", core::log_job(id)},
                                    {"seconds", seconds},
                                    {"verdict", to_string(prepared->cutout.verdict)}});
  } else {
    publish(client, id, entry, consumer, std::unexpected(prepared.error()), {}, "");
    core::log_event("photo_failed", {{"photo", core::log_job(id)},
                                     {"seconds", seconds},
                                     {"reason", std::string_view(prepared.error().detail)}});
  }
}

void PhotoTasks::publish(RedisClient& client, const std::string& id, const std::string& entry,
                         const std::string& consumer, const Result<core::PhotoCutout>& cutout,
                         const std::vector<std::uint8_t>& preview,
                         const std::string& job_photo_key) {
  const std::string ttl = millis(options_.result_ttl);
  // The upload keys carry the consumer's name, so two workers publishing the same photo write to
  // separate keys.
  const std::string mask_upload = keys_.upload(id, "mask", consumer);
  const std::string preview_upload = keys_.upload(id, "sil", consumer);
  std::string detail, code;
  if (cutout) {
    auto mask_png = core::encode_png_gray(*cutout->mask);
    // If encoding or either upload fails, kFinish is not run and the photo's state is left as it
    // was.
    if (!mask_png) return;
    if (!client.command({"SET", mask_upload, as_text(*mask_png), "PX", ttl})) return;
    if (!client.command({"SET", preview_upload, as_text(preview), "PX", ttl})) return;
  } else {
    // A fault of ours is not remembered against the photo: its next job tries again.
    if (http_status(cutout.error().code) >= 500 && entry.empty()) return;
    detail = cutout.error().detail;
    code = to_string(cutout.error().code);
  }
  // kFinish takes eight keys: the stream, the photo's four keys, both uploads, and the job's photo
  // key (or the bytes key again when there is none). Then come the entry, group, consumer, TTL,
  // status, verdict, detail and code. Its answer is not read.
  client.command({"EVAL", photo_scripts::kFinish, "8", keys_.stream(), keys_.hash(id),
                  keys_.bytes(id), keys_.mask(id), keys_.silhouette(id), mask_upload,
                  preview_upload, job_photo_key.empty() ? keys_.bytes(id) : job_photo_key, entry,
                  kWorkerGroup, consumer, ttl, cutout ? "READY" : "FAILED",
                  cutout ? to_string(cutout->verdict) : "", detail, code});
}

core::CutoutSource PhotoTasks::job_source(core::WorkerStages& stages,
                                          std::span<const std::uint8_t> photo_bytes,
                                          std::string job_photo_key, std::string consumer,
                                          const core::PipelineObserver& observer) {
  // The closure holds references to stages and observer and a view of photo_bytes, so all three
  // must outlive every call of it. The key and consumer are copied in.
  return [this, &stages, photo_bytes, job_photo_key = std::move(job_photo_key),
          consumer = std::move(consumer),
          &observer](const RgbaImage& photo) -> Result<core::PhotoCutout> {
    // A connection of its own: the job's progress goes out on the worker's meanwhile.
    RedisClient client(options_.endpoint);
    const std::string id = core::photo_id_of(photo_bytes);
    const std::string hash = keys_.hash(id), bytes = keys_.bytes(id), mask = keys_.mask(id),
                      silhouette = keys_.silhouette(id), ttl = millis(options_.result_ttl);
    // Waiting lasts at most three leases, e.g. 90 s with a 30 s lease. After that, or once kTouch
    // fails or answers in another shape, the job cuts the photo itself.
    const auto give_up = std::chrono::steady_clock::now() + 3 * options_.lease;
    while (std::chrono::steady_clock::now() < give_up) {
      auto touched =
          client.command({"EVAL", photo_scripts::kTouch, "4", hash, bytes, mask, silhouette, ttl});
      if (!touched || ReplyView(touched->get()).size() != 4) break;
      const core::PhotoState state = read_state(id, ReplyView(touched->get()));
      if (state.status == core::PhotoStatus::failed) return std::unexpected(*state.error);
      if (state.status == core::PhotoStatus::ready) {
        auto stored = client.command({"GET", mask});
        if (!stored || !ReplyView(stored->get()).is_text()) break;
        auto decoded = core::decode_mask_png(as_bytes(ReplyView(stored->get()).text()));
        // A stored mask that can't be read, or doesn't match the photo's size, is not used; the
        // job makes its own instead.
        if (!decoded || decoded->width != photo.width || decoded->height != photo.height) break;
        return core::PhotoCutout{std::make_shared<const Mask>(std::move(*decoded)),
                                 state.verdict.value_or(CutoutVerdict::ok)};
      }
      if (observer.cancelled && observer.cancelled()) return core::shutting_down();
      // Being made, or waiting: help with the waiting cut-outs (this one among them), or wait
      // for the worker making it. A worker that died loses it to this one after a lease.
      if (!run_one(client, consumer, stages, observer.cancelled))
        std::this_thread::sleep_for(kPendingPoll);
    }
    const auto started = std::chrono::steady_clock::now();
    auto cutout = core::cut_photo(stages, photo, observer);
    // The time goes into the estimate whether or not the cut-out succeeded.
    record(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    std::vector<std::uint8_t> preview;
    if (cutout) {
      auto png = core::silhouette_preview_png(stages.silhouette(photo, *cutout->mask),
                                              core::kSilhouettePreviewSide);
      // Without a preview nothing is published, and the job still gets its cut-out.
      if (!png) return cutout;
      preview = std::move(*png);
    }
    // The empty entry marks this as a job's own cut-out: a 5xx failure is not stored, and kFinish
    // gets the job's photo key.
    publish(client, id, "", consumer, cutout, preview, job_photo_key);
    return cutout;
  };
}

}  // namespace morlix::render::redis
