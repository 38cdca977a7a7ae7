/*
 * A fixed set of worker threads drains one FIFO queue that a mutex and a condition variable guard.
 * Destruction sets the stop flag, wakes every worker and joins them. Workers exit only once the
 * queue is empty, so tasks that were already submitted still run.
 */
#include "morlix/platform/task_pool.hpp"

#include <algorithm>
#include <utility>

namespace morlix::platform {

TaskPool::TaskPool(std::size_t threads) {
  // Zero becomes one, so a submitted task always has a worker to run it.
  threads = std::max<std::size_t>(threads, 1);
  workers_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) workers_.emplace_back([this] { work(); });
}

TaskPool::~TaskPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& w : workers_) w.join();
}

void TaskPool::submit(std::move_only_function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
}

std::size_t TaskPool::default_size() noexcept {
  // hardware_concurrency may report 0. Clamping turns that into 2, and turns 16 cores into 8.
  return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 2, 8);
}

void TaskPool::work() {
  for (;;) {
    std::move_only_function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    try {
      task();
    } catch (...) {
      // A failed task must not take the pool down; what it owned (a responder) answers on release.
    }
  }
}

}  // namespace morlix::platform
