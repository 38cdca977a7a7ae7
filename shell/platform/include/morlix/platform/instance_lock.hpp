#pragma once

#include <filesystem>

namespace morlix::platform {

// Whether a D-Bus session bus can be reached without starting one: an address in the
// environment, or the bus socket of the user's runtime folder. Without either, asking for the
// bus may try to launch one and wait on it.
bool session_bus_known(const char* bus_address, const char* runtime_dir);

// The one running instance where no bus can tell: an exclusive lock on a file, held while the
// process lives and dropped by the system when it ends, however it ends.
class InstanceLock {
 public:
  enum class State { taken, held_elsewhere, unavailable };

  explicit InstanceLock(const std::filesystem::path& file);
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  ~InstanceLock();

  State state() const noexcept { return state_; }

 private:
  int fd_ = -1;
  State state_ = State::unavailable;
};

}  // namespace morlix::platform
