/*
 * Tells whether a D-Bus session bus is reachable, and otherwise guards the single instance with a
 * non-blocking exclusive flock on a file. The lock lasts as long as the InstanceLock object keeps
 * its descriptor open; the destructor closes it.
 */
#include "morlix/platform/instance_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace morlix::platform {

bool session_bus_known(const char* bus_address, const char* runtime_dir) {
  // A non-empty address is enough, with no check; an empty one counts as absent.
  if (bus_address && *bus_address) return true;
  // The runtime folder must be an absolute path, and runtime_dir + "/bus" must exist as a socket.
  if (!runtime_dir || *runtime_dir != '/') return false;
  struct stat info {};
  const std::string socket = std::string(runtime_dir) + "/bus";
  return ::stat(socket.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

InstanceLock::InstanceLock(const std::filesystem::path& file) {
  std::error_code error;
  // An error here is ignored; open then fails and the state stays unavailable.
  std::filesystem::create_directories(file.parent_path(), error);
  // Close-on-exec: the web processes the instance starts must not keep the lock after it ends.
  fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ < 0) return;
  if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
    state_ = State::taken;
  } else if (errno == EWOULDBLOCK) {
    state_ = State::held_elsewhere;
  }
}

InstanceLock::~InstanceLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace morlix::platform
