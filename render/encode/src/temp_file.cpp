#include "temp_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace morlix::render::encode {
namespace {

constexpr std::string_view kPrefix = "morlix-video-";
// A file is created a moment before its owner locks it; one that young may be a live render's,
// so only files left alone this long are taken for a dead process's leftovers.
constexpr auto kOrphanAge = std::chrono::minutes(2);

}  // namespace

Result<TempFile> TempFile::create(const char* suffix) {
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
  if (ec) return fail(ErrorCode::internal, "No temporary folder for the video: " + ec.message());
  std::string pattern = (folder / (std::string(kPrefix) + "XXXXXX")).string() + suffix;
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // mkstemps creates the file exclusively with mode 0600, so nobody else can swap it.
  const int fd = ::mkstemps(name.data(), static_cast<int>(std::strlen(suffix)));
  if (fd < 0)
    return fail(ErrorCode::internal,
                std::string("Cannot create a temporary video file: ") + std::strerror(errno));
  // The lock lives as long as this descriptor, and dies with the process.
  ::flock(fd, LOCK_EX);
  return TempFile(std::filesystem::path(name.data()), fd);
}

TempFile::~TempFile() {
  if (!path_.empty()) {
    std::error_code ec;
    std::filesystem::remove(path_, ec);
  }
  if (fd_ >= 0) ::close(fd_);
}

std::size_t TempFile::sweep_orphans(const std::filesystem::path& folder) {
  std::error_code ec;
  const std::filesystem::path where =
      folder.empty() ? std::filesystem::temp_directory_path(ec) : folder;
  if (ec) return 0;
  std::size_t removed = 0;
  for (const auto& entry : std::filesystem::directory_iterator(where, ec)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(kPrefix)) continue;
    const int fd = ::open(entry.path().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat info {};
    std::error_code age_error;
    const auto modified = std::filesystem::last_write_time(entry.path(), age_error);
    const bool old_enough =
        !age_error && std::filesystem::file_time_type::clock::now() - modified > kOrphanAge;
    // Only our own regular files, and only those nobody holds.
    if (old_enough && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
        info.st_uid == ::geteuid() && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      std::error_code gone;
      if (std::filesystem::remove(entry.path(), gone)) ++removed;
    }
    ::close(fd);
  }
  return removed;
}

}  // namespace morlix::render::encode
