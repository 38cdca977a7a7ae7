#pragma once
// Photos sent ahead on the Redis road: the API node stores the photo and queues its cut-out
// as a short task in a stream of its own, which workers read before the job stream; the
// photo, its mask and its silhouette stay in Redis for the jobs' time to live after each use.
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "client_pool.hpp"
#include "morlix/render/core/photo.hpp"
#include "morlix/render/core/pipeline.hpp"
#include "morlix/render/redis/redis_options.hpp"
#include "redis_client.hpp"

namespace morlix::render::redis {

class PhotoKeys {
 public:
  explicit PhotoKeys(std::string prefix) : prefix_(std::move(prefix)) {}
  std::string hash(std::string_view id) const { return prefix_ + ":pho:" + std::string(id); }
  std::string bytes(std::string_view id) const { return hash(id) + ":bytes"; }
  std::string mask(std::string_view id) const { return hash(id) + ":mask"; }
  std::string silhouette(std::string_view id) const { return hash(id) + ":sil"; }
  std::string upload(std::string_view id, std::string_view what, std::string_view consumer) const {
    return hash(id) + ":up:" + std::string(what) + ":" + std::string(consumer);
  }
  std::string stream() const { return prefix_ + ":photos"; }

 private:
  std::string prefix_;
};

// The API node's side; no model.
class RedisPhotoApi {
 public:
  RedisPhotoApi(const RedisJobOptions& options, std::shared_ptr<ClientPool> pool);
  Result<core::PhotoState> submit(std::vector<std::uint8_t> photo);
  Result<core::PhotoState> status(std::string_view photo_id);
  Result<std::string> silhouette(std::string_view photo_id);
  // Gives a job naming a photo its own copy of the bytes under `job_photo_key`.
  Status copy_for_job(std::string_view photo_id, const std::string& job_photo_key,
                      std::chrono::milliseconds job_photo_ttl);

 private:
  RedisJobOptions options_;
  PhotoKeys keys_;
  std::shared_ptr<ClientPool> pool_;
};

// The workers' side: cut-out tasks, and the cut-outs of the jobs.
class PhotoTasks {
 public:
  explicit PhotoTasks(const RedisJobOptions& options);

  // Takes and makes one waiting cut-out (or one whose worker went silent for a lease); false
  // when there is none. `stopping` is asked while it runs.
  bool run_one(RedisClient& client, const std::string& consumer, core::WorkerStages& stages,
               const std::function<bool()>& stopping);

  // A job's cut-out: the photo's stored one, the one being made (helping with the waiting
  // tasks meanwhile), or one made here and kept for the photo's next jobs.
  core::CutoutSource job_source(core::WorkerStages& stages, std::span<const std::uint8_t> photo,
                                std::string job_photo_key, std::string consumer,
                                const core::PipelineObserver& observer);

  // Smoothed over this process's recent cut-outs.
  double expected_cutout_seconds();

 private:
  void run_task(RedisClient& client, const std::string& consumer, core::WorkerStages& stages,
                const std::function<bool()>& stopping, const std::string& entry,
                const std::string& photo_id);
  // Stores the outcome; `entry` empty for a job's own cut-out.
  void publish(RedisClient& client, const std::string& photo_id, const std::string& entry,
               const std::string& consumer, const Result<core::PhotoCutout>& cutout,
               const std::vector<std::uint8_t>& preview, const std::string& job_photo_key);
  void record(double seconds);

  RedisJobOptions options_;
  PhotoKeys keys_;
  std::mutex mutex_;
  double recent_cutout_ = 0;
};

}  // namespace morlix::render::redis
