// Cost of answering app-origin requests as the web view receives them, alone and under load.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "../tests/test_support.hpp"
#include "app_origin.hpp"
#include "asset_response.hpp"
#include "generated_context.hpp"
#include "morlix/platform/task_pool.hpp"
#include "origin_handler.hpp"

namespace {

using namespace morlix::shell;

// What the web view's side receives; the GTK bridge moves the body on without copying it.
struct KeptSink final : morlix::platform::ResponseSink {
  explicit KeptSink(morlix::platform::SchemeResponse& out) : out_(out) {}
  void deliver(morlix::platform::SchemeResponse r) override { out_ = std::move(r); }
  morlix::platform::SchemeResponse& out_;
};

// Every UI file answered once, as a fresh studio does while its page loads: the first read of each
// file also maps its pages of the program into the process. Registered first and run once, so
// nothing before it in the process has touched the files.
void BM_FirstAnswerOfEveryFile(benchmark::State& state) {
  const auto handler =
      make_origin_handler(std::make_shared<const AssetStore>(embedded_asset_store()));
  const AssetStore store = embedded_asset_store();
  std::size_t served = 0;
  for (auto _ : state) {
    for (const StoredAsset& e : store.entries()) {
      morlix::platform::SchemeResponse r;
      handler({"GET", std::string(kAppOrigin) + std::string(e.key), {}, {}},
              morlix::platform::Responder(std::make_unique<KeptSink>(r)));
      served += r.body.size();
      benchmark::DoNotOptimize(r.body.data());
    }
  }
  state.SetLabel(std::to_string(store.entries().size()) + " files, " + std::to_string(served) +
                 " bytes");
}
BENCHMARK(BM_FirstAnswerOfEveryFile)->Iterations(1)->Repetitions(1)->Unit(benchmark::kMicrosecond);

std::string largest_url() {
  const AssetStore store = embedded_asset_store();
  std::string key;
  std::size_t size = 0;
  for (const StoredAsset& e : store.entries()) {
    const auto bytes = store.get(e.key);
    if (bytes && bytes->size() > size) {
      size = bytes->size();
      key = std::string(e.key);
    }
  }
  return std::string(kAppOrigin) + key;
}

// One answer as the scheme delivers it: through the origin handler and a responder.
void answer_through_handler(benchmark::State& state, std::shared_ptr<const AssetStore> store,
                            const std::string& url) {
  const auto handler = make_origin_handler(std::move(store));
  std::size_t served = 0;
  for (auto _ : state) {
    morlix::platform::SchemeResponse r;
    handler({"GET", url, {}, {}}, morlix::platform::Responder(std::make_unique<KeptSink>(r)));
    served = r.body.size();
    benchmark::DoNotOptimize(r.body.data());
  }
  state.SetLabel(url.substr(kAppOrigin.size()) + ", " + std::to_string(served) + " bytes");
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(served));
}

void BM_AnswerLargestAsset(benchmark::State& state) {
  answer_through_handler(state, std::make_shared<const AssetStore>(embedded_asset_store()),
                         largest_url());
}
BENCHMARK(BM_AnswerLargestAsset)->Unit(benchmark::kMicrosecond);

// A script bundle of about 280 KB, cut from a large minified production bundle, stored as the build
// stores the UI's files.
void BM_AnswerScriptBundle280K(benchmark::State& state) {
  std::ifstream in(MORLIX_BENCH_SCRIPT, std::ios::binary);
  std::vector<std::uint8_t> script(280'000);
  in.read(reinterpret_cast<char*>(script.data()), static_cast<std::streamsize>(script.size()));
  if (in.gcount() != static_cast<std::streamsize>(script.size())) {
    state.SkipWithError("sample script not found: " MORLIX_BENCH_SCRIPT);
    return;
  }
  std::map<std::string, std::vector<std::uint8_t>> files;
  files["/index.html"] = testing::bytes_of("<!doctype html>");
  files["/assets/index.js"] = std::move(script);
  const auto owned = std::make_shared<const testing::OwnedStore>(std::move(files));
  answer_through_handler(state, std::shared_ptr<const AssetStore>(owned, &owned->store()),
                         std::string(kAppOrigin) + "/assets/index.js");
}
BENCHMARK(BM_AnswerScriptBundle280K)->Unit(benchmark::kMicrosecond);

// Requests in flight at once on a task pool of as many threads; the rate is answers per second.
void BM_ConcurrentAnswers(benchmark::State& state) {
  const auto tasks = static_cast<std::size_t>(state.range(0));
  const auto handler =
      make_origin_handler(std::make_shared<const AssetStore>(embedded_asset_store()));
  const std::string url = largest_url();
  morlix::platform::TaskPool pool(tasks);
  constexpr int kBatch = 64;

  struct Counter final : morlix::platform::ResponseSink {
    Counter(std::mutex& m, std::condition_variable& cv, int& left) : m_(m), cv_(cv), left_(left) {}
    void deliver(morlix::platform::SchemeResponse r) override {
      benchmark::DoNotOptimize(r);
      std::lock_guard lock(m_);
      if (--left_ == 0) cv_.notify_one();
    }
    std::mutex& m_;
    std::condition_variable& cv_;
    int& left_;
  };
  std::mutex m;
  std::condition_variable cv;
  for (auto _ : state) {
    int left = kBatch;
    for (int i = 0; i < kBatch; ++i) {
      pool.submit([&] {
        handler({"GET", url, {}, {}},
                morlix::platform::Responder(std::make_unique<Counter>(m, cv, left)));
      });
    }
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return left == 0; });
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_ConcurrentAnswers)
    ->Arg(1)
    ->Arg(2)
    ->Arg(8)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
