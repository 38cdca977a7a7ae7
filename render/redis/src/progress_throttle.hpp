#pragma once
// Which of a running job's progress reports a worker sends to the store. Each report sent is a
// round trip on the render thread and a write on the server, while people look every 600 ms.
// A report that says nothing new is never sent. The video band is reported every frame and
// while the file is finished, so within it one report per interval is enough: the next one
// comes within a frame or a tick. The few reports of the other stages all go out, since the
// stage after one may run for seconds without a word.
#include <chrono>
#include <optional>

#include "morlix/render/core/render_job.hpp"

namespace morlix::render::redis {

class ProgressThrottle {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kInterval{200};

  // Whether to send this report; if so it counts as sent at `now`. One thread at a time.
  bool due(core::JobStatus status, int progress, Clock::time_point now = Clock::now()) {
    const bool same_stage = sent_status_ && *sent_status_ == status;
    if (same_stage && progress <= sent_progress_) return false;
    if (same_stage && status == core::JobStatus::rendering_video && now - sent_at_ < kInterval)
      return false;
    sent_status_ = status;
    sent_progress_ = progress;
    sent_at_ = now;
    return true;
  }

 private:
  std::optional<core::JobStatus> sent_status_;
  int sent_progress_ = 0;
  Clock::time_point sent_at_;
};

}  // namespace morlix::render::redis
