/*
 * Claims at most one abandoned stream entry for `consumer` by running the kClaim script once,
 * passing the stream, workers and liveness keys, the group, the lease in milliseconds and the
 * caller's cursor. The caller's cursor is replaced by the first element of the script's reply, so
 * repeated calls walk onward through the entries.
 */
#include "takeover.hpp"

#include "job_fields.hpp"
#include "liveness_scripts.hpp"

namespace morlix::render::redis {

Result<std::optional<AbandonedEntry>> claim_abandoned(RedisClient& client, const RedisKeys& keys,
                                                      std::chrono::milliseconds lease,
                                                      const std::string& consumer,
                                                      std::string& cursor) {
  const std::string stream = keys.stream();
  const std::string workers = keys.workers();
  const std::string liveness = keys.liveness();
  const std::string lease_ms = millis(lease);
  // An empty cursor is sent as "-", so the first call still passes a start point as the script's
  // last argument.
  if (cursor.empty()) cursor.push_back('-');
  auto reply = client.command({"EVAL", scripts::kClaim, "3", stream, workers, liveness,
                               kWorkerGroup, consumer, lease_ms, cursor});
  if (!reply) return std::unexpected(reply.error());
  const ReplyView answer(reply->get());
  if (answer.size() == 0) return std::optional<AbandonedEntry>();
  // The cursor is updated before the size check, so a reply that carries only a new cursor still
  // moves the next look forward.
  cursor = std::string(answer[0].text());
  if (answer.size() != 3) return std::optional<AbandonedEntry>();
  return AbandonedEntry{std::string(answer[1].text()), std::string(answer[2].text())};
}

}  // namespace morlix::render::redis
