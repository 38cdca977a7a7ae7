#pragma once
// Every key one deployment uses, all under its prefix, so deployments can share a server.
#include <string>
#include <string_view>

namespace morlix::render::redis {

inline constexpr std::string_view kDefaultPrefix = "morlix";
inline constexpr std::string_view kWorkerGroup = "workers";

class RedisKeys {
 public:
  explicit RedisKeys(std::string prefix) : prefix_(std::move(prefix)) {}

  // Per job; each expires with the job.
  std::string job(std::string_view id) const { return prefix_ + ":job:" + std::string(id); }
  std::string photo(std::string_view id) const { return prefix_ + ":photo:" + std::string(id); }
  std::string video(std::string_view id) const { return prefix_ + ":video:" + std::string(id); }
  // Where one worker uploads a finished video before it is moved into place.
  std::string upload(std::string_view id, std::string_view consumer) const {
    return prefix_ + ":upload:" + std::string(id) + ":" + std::string(consumer);
  }
  // Per deployment: the job stream, the workers' heartbeats, the store's own continuity (when
  // any worker last beat, when the store came back), the outcome counters.
  std::string stream() const { return prefix_ + ":jobs"; }
  std::string workers() const { return prefix_ + ":workers"; }
  std::string liveness() const { return prefix_ + ":liveness"; }
  std::string stats() const { return prefix_ + ":stats"; }
  const std::string& prefix() const { return prefix_; }

 private:
  std::string prefix_;
};

// Letters, digits and "_-.:" only, 1..64 long: the prefix is part of every key we build.
bool valid_prefix(std::string_view prefix);

}  // namespace morlix::render::redis
