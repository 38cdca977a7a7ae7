// The job service with several workers: jobs run side by side, failures inside the stages'
// threads become failed jobs, a closing service stops its running jobs, and expired results
// hand their memory back.
#include "morlix/render/core/job_service.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "fake_stages.hpp"
#include "jpeg_fixture.hpp"
#include "morlix/render/core/event_log.hpp"

namespace morlix::render::core {
namespace {

using namespace std::chrono_literals;

class JobServiceTest : public ::testing::Test {
 protected:
  // Each test starts by replacing the log sink with an empty one.
  void SetUp() override { set_log_sink({}); }
};

// Fails the test with the start error's detail when the service cannot be made from the fake
// stages.
std::unique_ptr<JobService> start(JobServiceOptions options, testing::FakeSetup setup = {}) {
  auto made = JobService::start(std::move(options), testing::fake_stages(std::move(setup)));
  EXPECT_TRUE(made) << made.error().detail;
  return std::move(*made);
}

// With no photo given, the request carries a 32x32 PNG; the name is always ALEX.
SubmitRequest request(std::vector<std::uint8_t> photo = {}) {
  SubmitRequest r;
  r.photo = photo.empty() ? testing::encode_png(testing::test_picture(32, 32)) : std::move(photo);
  r.name = "ALEX";
  return r;
}

// Waits (bounded) until the job is finished, or until `until` holds.
RenderJob wait_for(JobService& service, const std::string& id,
                   const std::function<bool(const RenderJob&)>& until = nullptr) {
  // Polls every millisecond for at most 60 seconds. A timed-out wait returns the last status seen,
  // which the caller's status check then reports.
  const auto give_up = std::chrono::steady_clock::now() + 60s;
  while (true) {
    auto job = service.status(id);
    EXPECT_TRUE(job) << id;
    // An unknown id returns a default job, so the caller's status check fails instead of looping.
    if (!job) return {};
    const bool finished = job->status == JobStatus::completed || job->status == JobStatus::failed;
    if (finished || (until && until(*job)) || std::chrono::steady_clock::now() > give_up)
      return *job;
    std::this_thread::sleep_for(1ms);
  }
}

// Twelve jobs across three workers, with queue room for 32, so every submit is accepted and all
// must complete with a result.
TEST_F(JobServiceTest, SeveralWorkersFinishEveryJob) {
  JobServiceOptions options;
  options.workers = 3;
  options.queue_capacity = 32;
  auto service = start(options);
  std::vector<std::string> ids;
  for (int i = 0; i < 12; ++i) {
    auto id = service->submit(request());
    ASSERT_TRUE(id) << id.error().detail;
    ids.push_back(*id);
  }
  for (const auto& id : ids) {
    EXPECT_EQ(wait_for(*service, id).status, JobStatus::completed);
    ASSERT_TRUE(service->result(id));
  }
}

TEST_F(JobServiceTest, ACancelledJobFreesItsWorkerForTheOthers) {
  JobServiceOptions options;
  options.workers = 2;
  testing::FakeSetup setup;
  // 60 frames at 5 ms each give each job about 300 ms of rendering, long enough to cancel one
  // mid-video.
  setup.frames = 60;
  setup.frame_delay = 5ms;
  auto service = start(options, setup);
  const std::string doomed = *service->submit(request());
  // The doomed job is first made to reach rendering_video, so the cancel hits a running job rather
  // than a queued one.
  wait_for(*service, doomed,
           [](const RenderJob& j) { return j.status == JobStatus::rendering_video; });
  std::vector<std::string> others;
  for (int i = 0; i < 4; ++i) others.push_back(*service->submit(request()));
  // A cancelled job must end as failed with no result, while the four queued behind it still
  // complete on the freed worker.
  ASSERT_TRUE(service->cancel(doomed));
  const RenderJob cancelled = wait_for(*service, doomed);
  EXPECT_EQ(cancelled.status, JobStatus::failed);
  EXPECT_FALSE(service->result(doomed));
  for (const auto& id : others) EXPECT_EQ(wait_for(*service, id).status, JobStatus::completed);
}

TEST_F(JobServiceTest, ClosingTheServiceCancelsItsRunningJobs) {
  JobServiceOptions options;
  options.workers = 3;
  testing::FakeSetup setup;
  setup.frames = 1000;
  setup.frame_delay = 10ms;  // ten seconds a job, far longer than the test waits
  auto service = start(options, setup);
  std::vector<std::string> ids;
  for (int i = 0; i < 5; ++i) ids.push_back(*service->submit(request()));
  for (int i = 0; i < 3; ++i) {
    // Waiting until the first three jobs have progressed past kVideoFirst makes sure all three
    // workers are inside the video stage when the service closes.
    const auto job = wait_for(*service, ids[static_cast<std::size_t>(i)], [](const RenderJob& j) {
      return j.status == JobStatus::rendering_video && j.progress > kVideoFirst;
    });
    ASSERT_EQ(job.status, JobStatus::rendering_video);
  }
  const auto started = std::chrono::steady_clock::now();
  // Destroying the service must return well under the ten seconds a job needs, so running jobs are
  // stopped rather than finished.
  service.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

class ThrowingStageTest : public JobServiceTest,
                          public ::testing::WithParamInterface<testing::Throws> {};

TEST_P(ThrowingStageTest, BecomesAFailedJobWithADetail) {
  JobServiceOptions options;
  options.workers = 2;
  testing::FakeSetup setup;
  // Each parameter throws in a different stage thread; the exception must surface as a failed job
  // with a non-empty error.
  setup.throws = GetParam();
  auto service = start(options, setup);
  const auto id = service->submit(request());
  ASSERT_TRUE(id);
  const RenderJob job = wait_for(*service, *id);
  ASSERT_EQ(job.status, JobStatus::failed);
  ASSERT_TRUE(job.error);
  EXPECT_FALSE(job.error->empty());
}

INSTANTIATE_TEST_SUITE_P(Stages, ThrowingStageTest,
                         ::testing::Values(testing::Throws::in_frame_thread,
                                           testing::Throws::in_audio_thread,
                                           testing::Throws::in_encoder));

TEST_F(JobServiceTest, AScanBombDoesNotHoldTheOnlyWorker) {
  JobServiceOptions options;
  options.workers = 1;
  auto service = start(options);
  testing::JpegSpec spec;
  spec.progressive = true;
  // A progressive JPEG with one scan repeated 20,000 times. With a single worker, the good job can
  // only complete if the bomb is refused rather than run.
  const auto bomb = testing::repeat_a_scan(
      testing::encode_jpeg(testing::noisy_picture(256, 256, 8), spec), 20'000);
  const auto bad = service->submit(request(bomb));
  ASSERT_TRUE(bad) << bad.error().detail;
  const auto good = service->submit(request());
  ASSERT_TRUE(good);
  const RenderJob refused = wait_for(*service, *bad);
  EXPECT_EQ(refused.status, JobStatus::failed);
  // The refusal must name the photo as out of the ordinary instead of failing with some other
  // error.
  EXPECT_NE(refused.error.value_or("").find("ordinary photo"), std::string::npos)
      << refused.error.value_or("");
  EXPECT_EQ(wait_for(*service, *good).status, JobStatus::completed);
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Under AddressSanitizer or ThreadSanitizer the memory test is skipped.
#define MORLIX_OWN_ALLOCATOR 0
#else
#define MORLIX_OWN_ALLOCATOR 1
#endif

std::size_t resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0;
  std::size_t resident = 0;
  // /proc/self/statm gives total and resident size in pages, so the second field is scaled by the
  // page size. This reading is Linux only.
  statm >> pages >> resident;
  return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

TEST_F(JobServiceTest, ExpiredResultsHandTheirMemoryBack) {
  if (!MORLIX_OWN_ALLOCATOR) GTEST_SKIP() << "the sanitizer's allocator keeps memory its own way";
  // The clock is an atomic count shared through a shared_ptr, so the copy captured in
  // options.clock sees the test's store. It starts at time zero.
  auto now = std::make_shared<std::atomic<Clock::rep>>(0);
  JobServiceOptions options;
  options.workers = 2;
  options.queue_capacity = 64;
  options.result_ttl = 1s;
  options.sweep_interval = 20ms;
  options.clock = [now] { return Clock::time_point(Clock::duration(now->load())); };
  testing::FakeSetup setup;
  // 48 results padded by 3,000,000 bytes each hold about 144 MB, so expiring them should free well
  // over the 100 MB checked below.
  setup.video_padding = 3'000'000;
  auto service = start(options, setup);
  std::vector<std::string> ids;
  for (int i = 0; i < 48; ++i) ids.push_back(*service->submit(request()));
  for (const auto& id : ids) ASSERT_EQ(wait_for(*service, id).status, JobStatus::completed);
  const std::size_t held = resident_bytes();
  // Moving the clock to 5 seconds puts every result past its 1-second lifetime, and the sweep
  // every 20 ms should then drop them.
  now->store(std::chrono::duration_cast<Clock::duration>(5s).count());
  std::size_t after = held;
  // Polls up to 200 times 10 ms, about 2 seconds, until resident memory has fallen by 100 MB. held
  // - min(held, after) stays zero instead of wrapping when memory grew.
  for (int i = 0; i < 200 && held - std::min(held, after) < 100'000'000; ++i) {
    std::this_thread::sleep_for(10ms);
    after = resident_bytes();
  }
  EXPECT_GT(held - std::min(held, after), 100'000'000u)
      << "resident " << held << " bytes with the results, " << after << " after they expired";
}

}  // namespace
}  // namespace morlix::render::core
