#include "morlix/render/cutout/idle_release.hpp"

#include <malloc.h>

#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>
#include <utility>

namespace morlix::render {
namespace {

using Clock = std::chrono::steady_clock;

class IdleReleaseCutout final : public Cutout {
 public:
  IdleReleaseCutout(CutoutLoader load, std::unique_ptr<Cutout> first,
                    std::chrono::milliseconds quiet, IdleReleaseEvents events)
      : load_(std::move(load)),
        quiet_(quiet),
        events_(std::move(events)),
        model_(std::move(first)),
        last_use_(Clock::now()),
        // Last member: the watcher starts once everything it reads is in place.
        watcher_([this](std::stop_token stop) { watch(stop); }) {}

  ~IdleReleaseCutout() override {
    watcher_.request_stop();
    wake_.notify_all();
  }

  Result<Mask> cut(const RgbaImage& photo) override {
    std::unique_lock lock(mutex_);
    if (!model_) {
      const auto started = Clock::now();
      auto loaded = load_();
      if (!loaded) return std::unexpected(loaded.error());
      model_ = std::move(*loaded);
      if (events_.on_load) events_.on_load(Clock::now() - started);
    }
    auto mask = model_->cut(photo);
    // The spell counts from the end of the call, so a long cut is never released under way.
    last_use_ = Clock::now();
    lock.unlock();
    wake_.notify_all();
    return mask;
  }

 private:
  void watch(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    while (!stop.stop_requested()) {
      if (!model_) {
        wake_.wait(lock, stop, [this] { return model_ != nullptr; });
        continue;
      }
      const auto due = last_use_ + quiet_;
      if (Clock::now() < due) {
        wake_.wait_until(lock, stop, due, [] { return false; });
        continue;
      }
      model_.reset();
      // Most of the network's memory came from malloc in large pieces that glibc keeps for
      // the process; give it back to the system.
      ::malloc_trim(0);
      if (events_.on_release) events_.on_release();
    }
  }

  CutoutLoader load_;
  const std::chrono::milliseconds quiet_;
  IdleReleaseEvents events_;
  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::unique_ptr<Cutout> model_;
  Clock::time_point last_use_;
  std::jthread watcher_;
};

}  // namespace

Result<std::unique_ptr<Cutout>> make_idle_release_cutout(CutoutLoader load,
                                                         std::chrono::milliseconds quiet,
                                                         IdleReleaseEvents events) {
  const auto started = Clock::now();
  auto first = load();
  if (!first) return std::unexpected(first.error());
  if (events.on_load) events.on_load(Clock::now() - started);
  return std::make_unique<IdleReleaseCutout>(std::move(load), std::move(*first), quiet,
                                             std::move(events));
}

}  // namespace morlix::render
