#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace morlix::shell {

// An unrecoverable error: ends the thread that raises it, which reports it on standard error.
class FatalError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

[[noreturn]] void fatal(const std::string& message);

// "thread '<name>' failed: <message>" on standard error.
void report_fatal(std::string_view thread_name, std::string_view message) noexcept;

}  // namespace morlix::shell
