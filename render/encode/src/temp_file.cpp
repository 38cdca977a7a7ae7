#include "temp_file.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace morlix::render::encode {

Result<TempFile> TempFile::create(const char* suffix) {
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
  if (ec) return fail(500, "No temporary folder for the video: " + ec.message());
  std::string pattern = (folder / "morlix-video-XXXXXX").string() + suffix;
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // mkstemps creates the file exclusively with mode 0600, so nobody else can swap it.
  const int fd = ::mkstemps(name.data(), static_cast<int>(std::strlen(suffix)));
  if (fd < 0)
    return fail(500, std::string("Cannot create a temporary video file: ") + std::strerror(errno));
  ::close(fd);
  return TempFile(std::filesystem::path(name.data()));
}

TempFile::~TempFile() {
  if (!path_.empty()) {
    std::error_code ec;
    std::filesystem::remove(path_, ec);
  }
}

}  // namespace morlix::render::encode
