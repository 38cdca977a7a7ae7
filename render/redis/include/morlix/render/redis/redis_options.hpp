#pragma once
#include <chrono>
#include <cstddef>
#include <string>

#include "morlix/render/redis/redis_keys.hpp"
#include "morlix/render/redis/redis_url.hpp"

namespace morlix::render::redis {

struct RedisJobOptions {
  RedisEndpoint endpoint;
  std::string prefix = std::string(kDefaultPrefix);
  std::size_t queue_capacity = 16;  // jobs waiting across the whole deployment
  std::chrono::milliseconds result_ttl = std::chrono::hours(1);
  // How long a job may wait in the queue before its keys expire unrendered.
  std::chrono::milliseconds queue_ttl = std::chrono::hours(1);
  // A worker silent this long has lost its job to the next worker that looks.
  std::chrono::milliseconds lease = std::chrono::seconds(30);
  int max_deliveries = 3;
  int retry_after_seconds = 10;
};

}  // namespace morlix::render::redis
