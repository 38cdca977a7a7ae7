/*
 * Tests the in-memory job store against a clock the test moves by hand. Status only moves forward
 * and progress only rises. Finished jobs expire after their time-to-live while running ones stay,
 * and the oldest stored videos are dropped to keep under a byte cap. Each test builds a JobStore
 * from a time-to-live, a byte cap and a clock function. It drives the store with add, advance,
 * complete and fail, then checks find, video and counts.
 */
#include "morlix/render/core/job_store.hpp"

#include <gtest/gtest.h>

namespace morlix::render::core {
namespace {

using namespace std::chrono_literals;

// fn gives the store a lambda that reads now through this, so the ManualClock must outlive the
// store. Each change to now is seen on the store's next read.
struct ManualClock {
  Clock::time_point now{};
  ClockFn fn() {
    return [this] { return now; };
  }
};

// Every video is a shared read-only vector filled with 7; the tests only look at its size.
VideoBytes video_of(std::size_t size) {
  return std::make_shared<const std::vector<std::uint8_t>>(size, 7);
}

TEST(JobStore, MovesForwardOnlyAndKeepsProgressRising) {
  ManualClock clock;
  JobStore store({1h, 1000}, clock.fn());
  store.add("a");
  EXPECT_EQ(store.find("a")->status, JobStatus::queued);
  store.advance("a", JobStatus::removing_background, 20);
  store.advance("a", JobStatus::removing_background, 12);  // lower progress is ignored
  store.advance("a", JobStatus::queued, 30);               // a status never goes back
  auto job = store.find("a");
  EXPECT_EQ(job->status, JobStatus::removing_background);
  // Progress is 30 because the refused step back to queued still raised progress from 20 to 30,
  // while the status stayed put.
  EXPECT_EQ(job->progress, 30);
  EXPECT_EQ(job->message, stage_message(JobStatus::removing_background));
  store.advance("a", JobStatus::rendering_video, 150);  // 100 is kept for completion
  // The requested 150 is held at 99, so that only complete can reach 100.
  EXPECT_EQ(store.find("a")->progress, 99);
  store.complete("a", video_of(10));
  job = store.find("a");
  EXPECT_EQ(job->status, JobStatus::completed);
  EXPECT_EQ(job->progress, 100);
  store.fail("a", "late failure");  // a finished job stays finished
  EXPECT_EQ(store.find("a")->status, JobStatus::completed);
  EXPECT_EQ(store.video("a")->size(), 10u);
}

TEST(JobStore, FinishedJobsExpireAfterTheirTimeToLive) {
  ManualClock clock;
  JobStore store({10s, 1000}, clock.fn());
  store.add("done");
  store.add("broken");
  store.add("running");
  store.complete("done", video_of(100));
  store.fail("broken", "No subject found in the photo.");
  store.advance("running", JobStatus::rendering_video, 70);
  clock.now += 9s;
  EXPECT_TRUE(store.find("done"));
  EXPECT_EQ(store.find("broken")->error, "No subject found in the photo.");
  EXPECT_EQ(store.counts().result_bytes, 100u);
  // At 9 s both finished jobs are kept; at exactly 10 s, equal to the time-to-live, they and the
  // 100 stored bytes are gone.
  clock.now += 1s;
  EXPECT_FALSE(store.find("done"));
  EXPECT_FALSE(store.video("done"));
  EXPECT_FALSE(store.find("broken"));
  EXPECT_TRUE(store.find("running")) << "unfinished jobs never expire";
  EXPECT_EQ(store.counts().result_bytes, 0u);
}

TEST(JobStore, DropsTheOldestVideosToStayUnderTheCap) {
  ManualClock clock;
  // The cap is 250 bytes, so only two of the 100-byte videos fit at once.
  JobStore store({1h, 250}, clock.fn());
  for (const char* id : {"a", "b", "c", "d"}) store.add(id);
  store.complete("a", video_of(100));
  clock.now += 1s;
  store.complete("b", video_of(100));
  clock.now += 1s;
  store.complete("c", video_of(100));  // 300 > 250: "a" goes
  EXPECT_FALSE(store.find("a"));
  EXPECT_TRUE(store.video("b"));
  EXPECT_TRUE(store.video("c"));
  // Only b and c remain: 100 + 100 = 200 bytes.
  EXPECT_EQ(store.counts().result_bytes, 200u);
  store.complete("d", video_of(300));  // larger than the whole cap: fails, keeps the others
  EXPECT_EQ(store.find("d")->status, JobStatus::failed);
  EXPECT_FALSE(store.find("d")->error.value_or("").empty());
  EXPECT_TRUE(store.video("b"));
  EXPECT_EQ(store.counts().result_bytes, 200u);
}

TEST(JobStore, CountsJobsByStatus) {
  ManualClock clock;
  JobStore store({1h, 1000}, clock.fn());
  store.add("q");
  store.add("r");
  store.add("f");
  store.advance("r", JobStatus::rendering_video, 80);
  // An empty failure message is replaced by a default text, as the last check shows.
  store.fail("f", "");
  auto counts = store.counts();
  EXPECT_EQ(counts.by_status[JobStatus::queued], 1u);
  EXPECT_EQ(counts.by_status[JobStatus::rendering_video], 1u);
  EXPECT_EQ(counts.by_status[JobStatus::failed], 1u);
  EXPECT_EQ(counts.by_status[JobStatus::completed], 0u);
  EXPECT_EQ(store.find("f")->error, "Video rendering failed.");
}

}  // namespace
}  // namespace morlix::render::core
