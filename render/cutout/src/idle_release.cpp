#include "morlix/render/cutout/idle_release.hpp"

#include <malloc.h>

#include <condition_variable>
#include <mutex>
#include <set>
#include <stop_token>
#include <thread>
#include <utility>

namespace morlix::render {
namespace {

using Clock = std::chrono::steady_clock;

class IdleReleaseCutout;

RgbaImage blank_photo() {
  RgbaImage photo;
  photo.width = 64;
  photo.height = 64;
  photo.pixels.assign(photo.stride() * 64, 128);
  return photo;
}

// Every live cut-out, for prefetch_released_cutouts().
struct Registry {
  std::mutex mutex;
  std::set<IdleReleaseCutout*> live;
};
Registry& registry() {
  static Registry instance;
  return instance;
}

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
        watcher_([this](std::stop_token stop) { watch(stop); }) {
    const std::lock_guard lock(registry().mutex);
    registry().live.insert(this);
  }

  ~IdleReleaseCutout() override {
    {
      const std::lock_guard lock(registry().mutex);
      registry().live.erase(this);
    }
    watcher_.request_stop();
    wake_.notify_all();
  }

  void prefetch() {
    // Never waits: a busy cut-out is cutting, loading or releasing, and the caller may be a
    // request that must not stall behind it.
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock() || model_) return;
    prefetch_ = true;
    lock.unlock();
    wake_.notify_all();
  }

  Result<Mask> cut(const RgbaImage& photo) override {
    std::unique_lock lock(mutex_);
    if (!model_) {
      if (auto loaded = load_locked(); !loaded) return std::unexpected(loaded.error());
    }
    auto mask = model_->cut(photo);
    // The spell counts from the end of the call, so a long cut is never released under way.
    last_use_ = Clock::now();
    lock.unlock();
    wake_.notify_all();
    return mask;
  }

 private:
  Status load_locked() {
    prefetch_ = false;
    const auto started = Clock::now();
    auto loaded = load_();
    if (!loaded) return std::unexpected(loaded.error());
    model_ = std::move(*loaded);
    last_use_ = Clock::now();
    if (events_.on_load) events_.on_load(last_use_ - started);
    return {};
  }

  void watch(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    while (!stop.stop_requested()) {
      if (!model_ && prefetch_) {
        // A failed load is tried again, and reported, by the next cut. A loaded network sets
        // itself up on its first run, which a small blank photo pays for here, not the next job.
        if (load_locked()) (void)model_->cut(blank_photo());
        last_use_ = Clock::now();
        continue;
      }
      if (!model_) {
        wake_.wait(lock, stop, [this] { return model_ != nullptr || prefetch_; });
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
  bool prefetch_ = false;
  std::jthread watcher_;
};

}  // namespace

void prefetch_released_cutouts() {
  const std::lock_guard lock(registry().mutex);
  for (IdleReleaseCutout* cutout : registry().live) cutout->prefetch();
}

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
