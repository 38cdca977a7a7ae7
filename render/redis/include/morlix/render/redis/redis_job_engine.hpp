#pragma once
// The API node's side of the Redis road: submit, status, download and cancel read and write
// Redis only, so any number of API nodes answer for the same jobs.
#include <memory>

#include "morlix/render/core/job_engine.hpp"
#include "morlix/render/redis/redis_options.hpp"

namespace morlix::render::redis {

class RedisJobEngine : public core::JobEngine {
 public:
  // Does not need Redis to be up: requests answer 503 until it is.
  explicit RedisJobEngine(RedisJobOptions options);
  ~RedisJobEngine() override;

  Result<std::string> submit(core::SubmitRequest request) override;
  Result<core::RenderJob> status(std::string_view id) override;
  Result<std::shared_ptr<core::VideoSource>> result(std::string_view id) override;
  Status cancel(std::string_view id) override;
  Result<core::PhotoState> submit_photo(std::vector<std::uint8_t> photo) override;
  Result<core::PhotoState> photo_status(std::string_view photo_id) override;
  Result<std::string> photo_silhouette(std::string_view photo_id) override;
  Status health() override;  // 503 while Redis cannot be reached
  int retry_after_seconds() const override;
  std::string metrics_text() override;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace morlix::render::redis
