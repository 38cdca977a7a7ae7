// Requests in flight at once, the responder and the task pool.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <future>
#include <utility>

#include "app_origin.hpp"
#include "generated_context.hpp"
#include "morlix/platform/task_pool.hpp"
#include "origin_handler.hpp"
#include "test_support.hpp"

namespace morlix::shell {
namespace {

// Requests for several files, interleaved and in flight at once, each get exactly their own
// file: answering one never shares state with another.
TEST(Concurrency, ParallelRequestsEachGetTheirOwnFile) {
  // Keeps at most the six largest files under /assets/. The stored pointers stay valid because
  // files lives until the test ends.
  const auto files = testing::ui_files(MORLIX_TEST_DIST);
  std::vector<std::pair<std::string, const std::vector<std::uint8_t>*>> largest;
  for (const auto& [key, bytes] : files) {
    if (key.starts_with("/assets/")) largest.emplace_back(key, &bytes);
  }
  // Sorts by body size, largest first, using std::greater with a size projection.
  std::ranges::sort(largest, std::greater{}, [](const auto& f) { return f.second->size(); });
  if (largest.size() > 6) largest.resize(6);
  ASSERT_GE(largest.size(), 2u) << "the built UI has too few assets for this test";
  const auto handler =
      make_origin_handler(std::make_shared<const AssetStore>(embedded_asset_store()));

  constexpr int kRounds = 8;
  // With six assets this makes 48 requests: each asset is asked for 8 times, interleaved by i
  // modulo the asset count.
  const std::size_t requests = kRounds * largest.size();
  // All promises exist before any task starts, because each task holds a reference to its own
  // element and the vector must not reallocate.
  std::vector<std::promise<platform::SchemeResponse>> promises(requests);
  std::vector<std::future<platform::SchemeResponse>> answers;
  {
    // Leaving this block destroys the pool. The TaskPool test below shows destruction still runs
    // every submitted task.
    platform::TaskPool pool(8);
    for (std::size_t i = 0; i < requests; ++i) {
      answers.push_back(promises[i].get_future());
      pool.submit([&handler, &p = promises[i],
                   url = std::string(kAppOrigin) + largest[i % largest.size()].first] {
        // Each Responder wraps a CaptureSink built on this request's promise, so its answer comes
        // back through answers[i].
        handler({"GET", url, {}, {}},
                platform::Responder(std::make_unique<testing::CaptureSink>(p)));
      });
    }
  }
  for (std::size_t i = 0; i < requests; ++i) {
    const platform::SchemeResponse r = answers[i].get();
    const auto& [key, bytes] = largest[i % largest.size()];
    EXPECT_EQ(r.status, 200) << key;
    EXPECT_TRUE(r.body == *bytes) << key << " came back with other bytes";
  }
}

TEST(Responder, AnswersExactlyOnceEvenWhenDropped) {
  struct CountingSink final : platform::ResponseSink {
    explicit CountingSink(std::vector<int>& seen) : seen_(seen) {}
    void deliver(platform::SchemeResponse r) override { seen_.push_back(r.status); }
    std::vector<int>& seen_;
  };
  std::vector<int> seen;
  {
    platform::Responder answered(std::make_unique<CountingSink>(seen));
    answered.respond({204, {}, {}});
    answered.respond({200, {}, {}});  // ignored: already answered
    EXPECT_TRUE(answered.answered());
    // dropped is never answered. Moving it hands its sink to moved, and only moved reports
    // anything when destroyed, which is the 500 below.
    platform::Responder dropped(std::make_unique<CountingSink>(seen));
    platform::Responder moved = std::move(dropped);
    EXPECT_FALSE(moved.answered());
  }
  // Exactly two deliveries reach the sinks: 204 from the first answer, then 500 for the responder
  // that went out of scope unanswered.
  EXPECT_EQ(seen, (std::vector<int>{204, 500}));
}

TEST(TaskPool, RunsEveryTaskAndSurvivesOneThatThrows) {
  std::atomic<int> done{0};
  {
    platform::TaskPool pool(3);
    // A throwing task must neither stop the workers nor keep any of the 100 counting tasks from
    // running.
    pool.submit([] { throw std::runtime_error("boom"); });
    for (int i = 0; i < 100; ++i) pool.submit([&done] { ++done; });
  }
  EXPECT_EQ(done.load(), 100);
}

}  // namespace
}  // namespace morlix::shell
