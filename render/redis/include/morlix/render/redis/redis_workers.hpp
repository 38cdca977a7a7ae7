#pragma once
// Workers on the Redis road: each thread takes jobs from the deployment's stream through the
// consumer group, renders them with its own stages, and writes the outcome back. A heartbeat
// keeps every running job's lease; a job whose worker went silent is taken over by another.
#include <memory>

#include "morlix/render/core/pipeline.hpp"
#include "morlix/render/redis/redis_options.hpp"
#include "morlix/render/result.hpp"

namespace morlix::render::redis {

class RedisWorkers {
 public:
  // Builds every worker's stages first, so a missing model fails here. Redis need not be up:
  // the workers wait for it, backing off.
  static Result<std::unique_ptr<RedisWorkers>> start(RedisJobOptions options, int workers,
                                                     core::WorkerStagesFactory factory);
  // Stops taking jobs; a job still rendering is handed back for another worker at once.
  ~RedisWorkers();
  RedisWorkers(const RedisWorkers&) = delete;
  RedisWorkers& operator=(const RedisWorkers&) = delete;

  class Impl;

 private:
  explicit RedisWorkers(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace morlix::render::redis
