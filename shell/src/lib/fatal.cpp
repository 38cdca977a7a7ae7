/*
 * Raises unrecoverable errors as FatalError, and writes the failure line for a thread, flushed at
 * once. The views are printed with explicit lengths because they need not end in a null.
 */
#include "fatal.hpp"

#include <cstdio>

namespace morlix::shell {

void fatal(const std::string& message) { throw FatalError(message); }

void report_fatal(std::string_view thread_name, std::string_view message) noexcept {
  std::fprintf(stderr, "thread '%.*s' failed: %.*s\n", static_cast<int>(thread_name.size()),
               thread_name.data(), static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
}

}  // namespace morlix::shell
