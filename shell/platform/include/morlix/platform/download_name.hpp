#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace morlix::platform {

// A page-suggested file name made safe to create inside one folder: path separators and control
// characters become "_", dot runs shrink to one dot, leading dots and blanks go, and at most
// 200 bytes are kept (the extension survives). Never empty, "." or "..".
std::string safe_download_name(std::string_view suggested);

// The first of "name.ext", "name (1).ext", "name (2).ext", ... in `folder` that `taken` says is
// free. `name` must already be safe.
std::filesystem::path free_download_path(
    const std::filesystem::path& folder, std::string_view name,
    const std::function<bool(const std::filesystem::path&)>& taken);

}  // namespace morlix::platform
