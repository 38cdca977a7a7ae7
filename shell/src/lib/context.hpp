#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "asset_store.hpp"
#include "morlix/platform/app_description.hpp"
#include "morlix/platform/window_config.hpp"
#include "semver.hpp"

namespace morlix::shell {

struct ConfigRecord {
  std::string product_name;
  std::string version;
  std::string bundle_identifier;
  // Recorded for development runs only; the application always serves the embedded files.
  std::string dev_server_url;
  std::string frontend_dist;
  std::vector<std::string> bundle_icons;
  std::vector<platform::WindowConfig> windows;
  std::optional<std::string> content_security_policy;
  std::optional<std::string> dev_content_security_policy;
};

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string description;
  std::vector<std::string> authors;
};

// Everything the shell starts with, fixed at build time and immutable once created.
struct Context {
  ConfigRecord config;
  AssetStore assets;
  platform::RgbaIcon default_window_icon;
  PackageInfo package;
};

}  // namespace morlix::shell
