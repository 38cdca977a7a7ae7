/*
 * Finds the running executable's folder by reading the /proc/self/exe link, returning an empty
 * path on failure.
 */
#include <system_error>

#include "morlix/platform/executable.hpp"

namespace morlix::platform {

std::filesystem::path executable_directory() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return self.parent_path();
}

}  // namespace morlix::platform
