#pragma once
#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "morlix/render/core/pipeline.hpp"

namespace morlix::render::core {

// A stage that reports no progress of its own (the cut-out, finishing the file) moves the
// progress on a curve towards its band's end, paced by how long the stage is expected to take,
// and never reaches the end before the stage is done: that is reported by the caller.
class BandTicker {
 public:
  BandTicker(const PipelineObserver& observer, JobStatus status, int first, int last,
             double expected_seconds)
      : observer_(observer) {
    if (!observer_.on_progress || last - 1 <= first) return;
    const double expected = std::max(0.2, expected_seconds);
    thread_ = std::jthread([this, status, first, last, expected](std::stop_token stop) {
      const auto start = std::chrono::steady_clock::now();
      int shown = first;
      std::mutex mutex;
      std::unique_lock lock(mutex);
      while (true) {
        wake_.wait_for(lock, stop, std::chrono::milliseconds(100), [] { return false; });
        if (stop.stop_requested()) return;
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // About two thirds of the way at the expected time; the last step only when done.
        const int progress =
            first +
            static_cast<int>((last - 1 - first) * (1.0 - std::exp(-elapsed / expected)) + 0.5);
        if (progress > shown) {
          shown = progress;
          observer_.on_progress(status, progress);
        }
      }
    });
  }
  ~BandTicker() { stop(); }
  BandTicker(const BandTicker&) = delete;
  BandTicker& operator=(const BandTicker&) = delete;
  void stop() {
    if (!thread_.joinable()) return;
    thread_.request_stop();
    thread_.join();
  }

 private:
  const PipelineObserver& observer_;
  std::condition_variable_any wake_;
  std::jthread thread_;
};

}  // namespace morlix::render::core
