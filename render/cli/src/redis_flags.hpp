#pragma once
// The command line's Redis road: --redis URL and the flags that go with it.
#include <string>
#include <vector>

#include "morlix/render/redis/redis_options.hpp"
#include "options.hpp"

namespace morlix::render::cli {

// Flags taking a value that only mean something with --redis.
inline const std::vector<std::string> kRedisFlags = {"--redis", "--redis-prefix", "--lease"};

// --redis, --redis-prefix, --queue, --ttl and --lease. A password may also come from the
// MORLIX_REDIS_PASSWORD environment variable, which keeps it out of process listings.
Result<redis::RedisJobOptions> redis_job_options(const ParsedArgs& args);

}  // namespace morlix::render::cli
