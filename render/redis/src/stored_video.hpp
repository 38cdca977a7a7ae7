#pragma once
// A finished video in the job store, read one GETRANGE at a time: a range request reads only its
// bytes and a whole download holds one piece, never the whole MP4.
#include <memory>
#include <string>

#include "client_pool.hpp"
#include "morlix/render/core/video_source.hpp"

namespace morlix::render::redis {

class StoredVideo final : public core::VideoSource {
 public:
  // The pool is shared so that a download still being sent keeps its connections.
  StoredVideo(std::shared_ptr<ClientPool> pool, std::string key, std::uint64_t size)
      : pool_(std::move(pool)), key_(std::move(key)), size_(size) {}

  std::uint64_t size() const override { return size_; }
  // 404 once the video has expired, 503 while the store cannot be reached.
  Result<std::string_view> read(std::uint64_t offset, std::size_t length) override;

 private:
  std::shared_ptr<ClientPool> pool_;
  std::string key_;
  std::uint64_t size_;
  RedisReply last_;  // holds the bytes of the latest read
};

}  // namespace morlix::render::redis
