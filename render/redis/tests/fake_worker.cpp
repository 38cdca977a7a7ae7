// A worker process on the Redis road with stand-in stages, for the multi-process tests:
//   redis_fake_worker URL PREFIX LEASE_SECONDS TTL_SECONDS ok|crash [FRAME_MS]
// "crash" aborts the process inside the cut-out stage, as a stage bug would; FRAME_MS slows
// each frame so a test can act while a job is mid-render.
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "fake_stages.hpp"
#include "morlix/render/redis/redis_workers.hpp"

namespace {

using namespace morlix::render;

class CrashingCutout : public Cutout {
 public:
  Result<Mask> cut(const RgbaImage&) override {
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);  // an expected crash leaves no core file behind
    std::abort();
  }
};

class SlowComposer : public Composer {
 public:
  SlowComposer(std::unique_ptr<Composer> inner, int frame_ms)
      : inner_(std::move(inner)), frame_ms_(frame_ms) {}
  Status prepare(const Scene& scene) override { return inner_->prepare(scene); }
  int frame_count() const override { return inner_->frame_count(); }
  void render_frame(int index, std::span<std::uint8_t> rgba) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(frame_ms_));
    inner_->render_frame(index, rgba);
  }

 private:
  std::unique_ptr<Composer> inner_;
  int frame_ms_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr, "usage: %s URL PREFIX LEASE TTL ok|crash [FRAME_MS]\n", argv[0]);
    return 2;
  }
  auto endpoint = redis::parse_redis_url(argv[1]);
  if (!endpoint) return 2;
  redis::RedisJobOptions options;
  options.endpoint = *endpoint;
  options.prefix = argv[2];
  options.lease = std::chrono::seconds(std::atoi(argv[3]));
  options.result_ttl = std::chrono::seconds(std::atoi(argv[4]));
  const std::string mode = argv[5];
  const int frame_ms = argc > 6 ? std::atoi(argv[6]) : 0;

  auto base = testing::fake_stages({.frames = 40, .video_padding = 1000, .gate = nullptr});
  core::WorkerStagesFactory factory = [&]() -> Result<core::WorkerStages> {
    auto stages = base();
    if (!stages) return stages;
    if (mode == "crash") stages->cutout = std::make_unique<CrashingCutout>();
    if (frame_ms > 0)
      stages->composer = std::make_unique<SlowComposer>(std::move(stages->composer), frame_ms);
    return stages;
  };

  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  auto workers = redis::RedisWorkers::start(options, 1, factory);
  if (!workers) return 1;
  int received = 0;
  sigwait(&signals, &received);
  workers->reset();
  return 0;
}
