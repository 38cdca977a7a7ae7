// Requests in flight at once each get their own decompressed copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <set>

#include "app_origin.hpp"
#include "generated_context.hpp"
#include "morlix/platform/task_pool.hpp"
#include "origin_handler.hpp"
#include "test_support.hpp"

namespace morlix::shell {
namespace {

TEST(Concurrency, ParallelRequestsForOneFileGetSeparateEqualCopies) {
  const auto files = testing::ui_files(MORLIX_TEST_DIST);
  const auto largest =
      std::ranges::max_element(files, {}, [](const auto& entry) { return entry.second.size(); });
  const auto handler =
      make_origin_handler(std::make_shared<const AssetStore>(embedded_asset_store()));

  constexpr int kRequests = 32;
  std::vector<std::promise<platform::SchemeResponse>> promises(kRequests);
  std::vector<std::future<platform::SchemeResponse>> answers;
  {
    platform::TaskPool pool(8);
    for (auto& p : promises) {
      answers.push_back(p.get_future());
      pool.submit([&handler, &p, url = std::string(kAppOrigin) + largest->first] {
        handler({"GET", url, {}, {}},
                platform::Responder(std::make_unique<testing::CaptureSink>(p)));
      });
    }
  }
  std::vector<platform::SchemeResponse> responses;
  for (auto& a : answers) responses.push_back(a.get());
  std::set<const std::uint8_t*> buffers;
  for (const auto& r : responses) {
    EXPECT_EQ(r.status, 200);
    EXPECT_TRUE(r.body == largest->second);
    buffers.insert(r.body.data());
  }
  EXPECT_EQ(buffers.size(), responses.size());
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
    platform::Responder dropped(std::make_unique<CountingSink>(seen));
    platform::Responder moved = std::move(dropped);
    EXPECT_FALSE(moved.answered());
  }
  EXPECT_EQ(seen, (std::vector<int>{204, 500}));
}

TEST(TaskPool, RunsEveryTaskAndSurvivesOneThatThrows) {
  std::atomic<int> done{0};
  {
    platform::TaskPool pool(3);
    pool.submit([] { throw std::runtime_error("boom"); });
    for (int i = 0; i < 100; ++i) pool.submit([&done] { ++done; });
  }
  EXPECT_EQ(done.load(), 100);
}

}  // namespace
}  // namespace morlix::shell
