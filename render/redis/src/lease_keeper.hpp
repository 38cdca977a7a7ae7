#pragma once
// The heartbeat's side of the leases: this process's workers say they are alive, and the live
// workers look after the dead ones (see liveness_scripts.hpp).
#include <chrono>
#include <string>
#include <vector>

#include "morlix/render/redis/redis_keys.hpp"
#include "redis_client.hpp"

namespace morlix::render::redis {

class LeaseKeeper {
 public:
  LeaseKeeper(RedisKeys keys, std::chrono::milliseconds lease);

  // Every consumer named is alive now. False when the store could not be reached: the caller
  // tries again soon rather than after a whole interval, so that its leases are renewed as
  // soon as the store is back.
  bool beat(RedisClient& client, const std::vector<std::string>& consumers);
  // Marks running jobs whose worker fell silent, and removes consumers that are gone and own
  // nothing.
  void watch(RedisClient& client);

  // How long to wait between beats: a third of a lease; after a failed one, a moment.
  std::chrono::milliseconds interval(bool store_up) const;

 private:
  RedisKeys keys_;
  std::chrono::milliseconds lease_;
};

}  // namespace morlix::render::redis
