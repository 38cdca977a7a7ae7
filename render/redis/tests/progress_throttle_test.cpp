/*
 * Feeds ProgressThrottle::due a table of reports, each with a stage, a percent, a time in ms from
 * one fixed start and whether it should be sent. Outside rendering_video, a changed percent goes
 * at once and a repeat is held. Inside rendering_video, 36 at 3680 and 37 at 3799 are held, but 38
 * at 3800 goes, 200 ms after 35 at 3600. A lower percent is not sent even when it is due.
 */
#include "../src/progress_throttle.hpp"

#include <gtest/gtest.h>

namespace morlix::render::redis {
namespace {

using core::JobStatus;
using std::chrono::milliseconds;

struct Report {
  JobStatus status;
  int progress;
  int at_ms;
  bool sent;
};

TEST(ProgressThrottle, SendsNewStagesAndPacesTheVideoBand) {
  const Report reports[] = {
      {JobStatus::removing_background, 10, 0, true},
      {JobStatus::removing_background, 11, 1, true},  // the model runs for seconds after it
      {JobStatus::removing_background, 11, 2, false},
      {JobStatus::removing_background, 20, 3000, true},
      {JobStatus::generating_silhouette, 21, 3001, true},
      {JobStatus::generating_silhouette, 26, 3002, true},
      {JobStatus::generating_silhouette, 26, 3500, false},
      {JobStatus::rendering_video, 35, 3600, true},
      {JobStatus::rendering_video, 35, 3640, false},  // a frame that moved nothing
      {JobStatus::rendering_video, 36, 3680, false},  // within the interval
      {JobStatus::rendering_video, 37, 3799, false},
      {JobStatus::rendering_video, 38, 3800, true},
      {JobStatus::rendering_video, 37, 4500, false},  // never backwards
      {JobStatus::rendering_video, 39, 4500, true},
      {JobStatus::rendering_video, 99, 4510, false},
      {JobStatus::rendering_video, 99, 4700, true},
  };
  ProgressThrottle throttle;
  // The clock's epoch serves as the start; the throttle sees only the times the test hands it, so
  // no real time passes.
  const auto start = ProgressThrottle::Clock::time_point();
  for (const Report& r : reports) {
    EXPECT_EQ(throttle.due(r.status, r.progress, start + milliseconds(r.at_ms)), r.sent)
        << core::to_string(r.status) << " " << r.progress << " at " << r.at_ms << " ms";
  }
}

}  // namespace
}  // namespace morlix::render::redis
