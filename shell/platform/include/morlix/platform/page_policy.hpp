#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace morlix::platform {

// What the application lets its pages do. A backend applies these rules and decides none itself;
// an empty rule refuses everything it guards.
struct PagePolicy {
  // Whether a window may show `uri`. Every window opened by a page is refused.
  std::function<bool(std::string_view uri)> may_navigate;
  // Whether a download the page starts from `uri` is saved; any other is cancelled.
  std::function<bool(std::string_view uri)> may_download;
  // The file name a download is saved under in the Downloads folder, from the page's suggestion.
  std::function<std::string(std::string_view suggested)> download_file_name;
  // Path prefix of the app's own API on the app origin ("/api": the path itself or below it).
  std::string api_path_prefix;
  // Whether pages may start media with sound without a click first.
  bool autoplay = false;
};

}  // namespace morlix::platform
