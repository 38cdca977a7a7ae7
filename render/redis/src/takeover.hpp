#pragma once
// Taking over a job whose worker is gone (see kClaim in liveness_scripts.hpp).
#include <chrono>
#include <optional>
#include <string>

#include "morlix/render/redis/redis_keys.hpp"
#include "redis_client.hpp"

namespace morlix::render::redis {

struct AbandonedEntry {
  std::string entry_id;
  std::string job_id;
};

// The next running job whose worker's heartbeat is older than a lease, claimed for `consumer`;
// nothing while there is none, or for a lease after the store came back (a live owner renews
// within that time). `cursor` carries where the last look stopped, so with many jobs in flight
// every one of them is looked at in turn.
Result<std::optional<AbandonedEntry>> claim_abandoned(RedisClient& client, const RedisKeys& keys,
                                                      std::chrono::milliseconds lease,
                                                      const std::string& consumer,
                                                      std::string& cursor);

}  // namespace morlix::render::redis
