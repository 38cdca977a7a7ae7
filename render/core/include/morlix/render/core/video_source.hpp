#pragma once
// A finished video as a download reads it: held whole in memory on the in-process road, read
// piece by piece from the job store on the Redis road, so a range request reads only its bytes
// and a whole download never holds more than one piece at a time.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "morlix/render/result.hpp"

namespace morlix::render::core {

using VideoBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// The most a download sends from one read.
inline constexpr std::size_t kVideoPieceBytes = 256 * 1024;

class VideoSource {
 public:
  virtual ~VideoSource() = default;
  virtual std::uint64_t size() const = 0;
  // Bytes [offset, offset + length), which must lie within size(). The view stays valid until
  // the next read from this source. An error when the video can no longer be read (expired,
  // store unreachable).
  virtual Result<std::string_view> read(std::uint64_t offset, std::size_t length) = 0;
};

// A video held in memory; its reads are views of the held bytes and stay valid while it lives.
class HeldVideo final : public VideoSource {
 public:
  explicit HeldVideo(VideoBytes bytes) : bytes_(std::move(bytes)) {}
  std::uint64_t size() const override { return bytes_->size(); }
  Result<std::string_view> read(std::uint64_t offset, std::size_t length) override {
    if (offset > bytes_->size() || length > bytes_->size() - offset)
      return fail(ErrorCode::internal, "A read past the end of the video was asked for.");
    return std::string_view(reinterpret_cast<const char*>(bytes_->data()) + offset, length);
  }

 private:
  VideoBytes bytes_;
};

}  // namespace morlix::render::core
