#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

namespace morlix::render::core {

// Frames are drawn on a second thread while the encoder takes the previous ones, so drawing
// and encoding overlap. A few buffers circulate between the two.
class FrameRelay {
 public:
  explicit FrameRelay(std::size_t buffers, std::size_t frame_bytes) {
    for (std::size_t i = 0; i < buffers; ++i) free_.emplace_back(frame_bytes);
  }

  // Producer side.
  std::optional<std::vector<std::uint8_t>> take_free() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !free_.empty() || cancelled_; });
    if (cancelled_) return std::nullopt;
    auto buffer = std::move(free_.front());
    free_.pop_front();
    return buffer;
  }
  void publish(std::vector<std::uint8_t> frame) {
    const std::lock_guard lock(mutex_);
    ready_.push_back(std::move(frame));
    changed_.notify_all();
  }

  // Consumer side.
  std::optional<std::vector<std::uint8_t>> take_ready() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !ready_.empty() || cancelled_; });
    if (ready_.empty()) return std::nullopt;
    auto frame = std::move(ready_.front());
    ready_.pop_front();
    return frame;
  }
  void recycle(std::vector<std::uint8_t> buffer) {
    const std::lock_guard lock(mutex_);
    free_.push_back(std::move(buffer));
    changed_.notify_all();
  }
  void cancel() {
    const std::lock_guard lock(mutex_);
    cancelled_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::vector<std::uint8_t>> free_;
  std::deque<std::vector<std::uint8_t>> ready_;
  bool cancelled_ = false;
};

}  // namespace morlix::render::core
