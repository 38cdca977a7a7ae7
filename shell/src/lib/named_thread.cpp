/*
 * Runs a callable on a pthread that has a chosen stack size and name, and catches any exception
 * that escapes it. spawn hands the thread a heap-allocated Shared block holding the name, the body
 * and a failure flag. NamedThread owns that block, so its address stays fixed when the handle is
 * moved. join waits for the thread and then reads the flag, and the destructor joins a thread that
 * was not yet joined.
 */
#include "named_thread.hpp"

#include <exception>
#include <utility>

#include "fatal.hpp"

namespace morlix::shell {

struct NamedThread::Shared {
  std::string name;
  std::function<void()> body;
  bool failed = false;
};

namespace {

// Runs on the new thread. The flag it sets is read by join only after pthread_join, which orders
// the write before the read.
void* thread_main(void* arg) {
  auto* shared = static_cast<NamedThread::Shared*>(arg);
  // Linux limits thread names to 15 bytes; a longer name is cut rather than refused.
  pthread_setname_np(pthread_self(), shared->name.substr(0, 15).c_str());
  try {
    shared->body();
  } catch (const std::exception& e) {
    shared->failed = true;
    report_fatal(shared->name, e.what());
  } catch (...) {
    shared->failed = true;
    report_fatal(shared->name, "unknown error");
  }
  return nullptr;
}

struct AttrGuard {
  pthread_attr_t attr{};
  bool live = false;
  ~AttrGuard() {
    if (live) pthread_attr_destroy(&attr);
  }
};

}  // namespace

std::expected<NamedThread, std::error_code> NamedThread::spawn(std::string name,
                                                               std::size_t stack_bytes,
                                                               std::function<void()> body) {
  auto shared = std::make_unique<Shared>(Shared{std::move(name), std::move(body), false});
  // AttrGuard destroys the attributes on every return below, including after a successful create,
  // which no longer needs them.
  AttrGuard guard;
  if (int rc = pthread_attr_init(&guard.attr); rc != 0) {
    return std::unexpected(std::error_code(rc, std::system_category()));
  }
  guard.live = true;
  if (int rc = pthread_attr_setstacksize(&guard.attr, stack_bytes); rc != 0) {
    return std::unexpected(std::error_code(rc, std::system_category()));
  }
  pthread_t handle{};
  if (int rc = pthread_create(&handle, &guard.attr, thread_main, shared.get()); rc != 0) {
    return std::unexpected(std::error_code(rc, std::system_category()));
  }
  return NamedThread(handle, std::move(shared));
}

NamedThread::NamedThread(pthread_t handle, std::unique_ptr<Shared> shared) noexcept
    : handle_(handle), joinable_(true), shared_(std::move(shared)) {}

NamedThread::NamedThread(NamedThread&& other) noexcept
    : handle_(other.handle_),
      joinable_(std::exchange(other.joinable_, false)),
      shared_(std::move(other.shared_)) {}

NamedThread::~NamedThread() {
  if (joinable_) join();
}

bool NamedThread::join() {
  if (joinable_) {
    pthread_join(handle_, nullptr);
    joinable_ = false;
  }
  return shared_ && !shared_->failed;
}

}  // namespace morlix::shell
