/*
 * Runs the liveness scripts for this process's workers. beat records each named consumer's
 * heartbeat, and watch marks jobs whose worker fell silent and removes idle consumers. interval
 * paces these calls by whether the last beat reached the store.
 */
#include "lease_keeper.hpp"

#include <algorithm>

#include "job_fields.hpp"
#include "liveness_scripts.hpp"
#include "morlix/render/core/event_log.hpp"

namespace morlix::render::redis {

LeaseKeeper::LeaseKeeper(RedisKeys keys, std::chrono::milliseconds lease)
    : keys_(std::move(keys)), lease_(lease) {}

bool LeaseKeeper::beat(RedisClient& client, const std::vector<std::string>& consumers) {
  const std::string workers = keys_.workers();
  const std::string liveness = keys_.liveness();
  const std::string lease = millis(lease_);
  // The consumers follow the lease as further ARGV, and kBeat runs one ZADD for each.
  std::vector<std::string_view> args = {"EVAL", scripts::kBeat, "2", workers, liveness, lease};
  args.insert(args.end(), consumers.begin(), consumers.end());
  return client.command(std::span<const std::string_view>(args)).has_value();
}

void LeaseKeeper::watch(RedisClient& client) {
  const std::string stream = keys_.stream();
  const std::string workers = keys_.workers();
  const std::string liveness = keys_.liveness();
  // job("") yields the job key prefix with no id, and kWatch appends each job id it finds.
  const std::string job_prefix = keys_.job("");
  const std::string lease = millis(lease_);
  auto reply =
      client.command({"EVAL", scripts::kWatch, "3", stream, workers, liveness, kWorkerGroup,
                      job_prefix, lease, to_string(JobNotice::renderer_lost)});
  if (!reply) return;
  const ReplyView counts(reply->get());
  if (counts.size() != 2) return;
  if (counts[0].integer() > 0)
    core::log_event("jobs_renderer_lost", {{"jobs", counts[0].integer()}});
  if (counts[1].integer() > 0)
    core::log_event("consumers_removed", {{"consumers", counts[1].integer()}});
}

std::chrono::milliseconds LeaseKeeper::interval(bool store_up) const {
  if (!store_up)
    return std::min<std::chrono::milliseconds>(std::chrono::milliseconds(250), lease_ / 4);
  return std::max<std::chrono::milliseconds>(lease_ / 3, std::chrono::milliseconds(100));
}

}  // namespace morlix::render::redis
