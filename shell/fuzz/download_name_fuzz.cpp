// Fuzz entry for the file name a page suggests for a download: whatever it is, the saved file
// stays a plain entry of the Downloads folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "morlix/platform/download_name.hpp"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace morlix::platform;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string name = safe_download_name(input);
  require(!name.empty() && name.size() <= 200);
  require(name.find('/') == std::string::npos && name.find('\\') == std::string::npos);
  require(name.find("..") == std::string::npos && name.front() != '.');
  for (char c : name) require(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
  require(safe_download_name(name) == name);  // already safe names pass unchanged

  const std::filesystem::path folder = "/downloads";
  int asked = 0;
  const auto path = free_download_path(folder, name, [&](const std::filesystem::path& p) {
    require(p.parent_path() == folder);
    return ++asked <= 3;  // the first three candidates are taken
  });
  require(path.parent_path() == folder);
  require(asked == 4);
  return 0;
}
