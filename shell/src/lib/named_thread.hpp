#pragma once

#include <pthread.h>

#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <system_error>

namespace morlix::shell {

// A thread with a chosen name and stack size. An exception escaping its body is a fatal error:
// the thread reports it under its name and join() says so.
class NamedThread {
 public:
  static std::expected<NamedThread, std::error_code> spawn(std::string name,
                                                           std::size_t stack_bytes,
                                                           std::function<void()> body);

  NamedThread(NamedThread&&) noexcept;
  NamedThread& operator=(NamedThread&&) = delete;
  NamedThread(const NamedThread&) = delete;
  NamedThread& operator=(const NamedThread&) = delete;
  ~NamedThread();  // joins when still joinable

  // True when the body ended normally, false when it ended by a fatal error.
  bool join();

  struct Shared;

 private:
  NamedThread(pthread_t handle, std::unique_ptr<Shared> shared) noexcept;

  pthread_t handle_{};
  bool joinable_ = false;
  std::unique_ptr<Shared> shared_;
};

}  // namespace morlix::shell
