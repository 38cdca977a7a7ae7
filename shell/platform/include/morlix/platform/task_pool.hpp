#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace morlix::platform {

// Fixed set of worker threads running submitted tasks in any order. Destruction finishes the
// queued tasks and joins the workers.
class TaskPool {
 public:
  explicit TaskPool(std::size_t threads);
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;
  ~TaskPool();

  void submit(std::move_only_function<void()> task);
  std::size_t size() const noexcept { return workers_.size(); }

  static std::size_t default_size() noexcept;

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::move_only_function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace morlix::platform
