#pragma once
// How a worker writes a finished job to the store, and what it logs about it.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "in_flight.hpp"
#include "morlix/render/core/render_job.hpp"
#include "morlix/render/redis/redis_keys.hpp"
#include "morlix/render/result.hpp"
#include "redis_client.hpp"

namespace morlix::render::redis {

// What finishing writes to the job hash.
struct Outcome {
  core::JobStatus status = core::JobStatus::failed;
  std::string detail;
  std::string code;
};

// A cancel asked for wins over the error it caused; every failure carries a code.
Outcome outcome_of(const InFlight& flight, const Result<std::vector<std::uint8_t>>& video);

// The finish script's verdict: 1 stored, 0 already ended (a cancel came first), -1 the lease
// is gone, -2 the uploaded video vanished before the script moved it.
Result<long long> store_outcome(RedisClient& client, const RedisKeys& keys,
                                std::chrono::milliseconds result_ttl, const InFlight& flight,
                                const Outcome& outcome,
                                const Result<std::vector<std::uint8_t>>& video);

void log_finish(const InFlight& flight, long long verdict, const Outcome& outcome,
                const Result<std::vector<std::uint8_t>>& video, double seconds);

}  // namespace morlix::render::redis
