#include "page_policy.hpp"

#include <string>

#include "app_origin.hpp"
#include "morlix/platform/download_name.hpp"
#include "morlix/render/core/api_router.hpp"

namespace morlix::shell {
namespace {

// `uri` is `origin` itself or a path, query or fragment on it (not "morlix://localhostx").
bool on_origin(std::string_view uri, std::string_view origin) {
  if (!uri.starts_with(origin)) return false;
  const std::string_view rest = uri.substr(origin.size());
  return rest.empty() || rest.starts_with('/') || rest.starts_with('?') || rest.starts_with('#');
}

const std::string& blob_origin() {
  static const std::string blob = "blob:" + std::string(kAppOrigin);
  return blob;
}

}  // namespace

bool may_navigate(std::string_view uri) {
  return on_origin(uri, kAppOrigin) || on_origin(uri, blob_origin()) || uri == "about:blank";
}

bool may_download(std::string_view uri) {
  return uri.starts_with(blob_origin()) && uri.substr(blob_origin().size()).starts_with('/');
}

platform::PagePolicy studio_page_policy() {
  platform::PagePolicy policy;
  policy.may_navigate = may_navigate;
  policy.may_download = may_download;
  policy.download_file_name = platform::safe_download_name;
  policy.api_path_prefix = std::string(render::core::ApiRouter::kPathPrefix);
  // The finished video starts by itself, sound included, as the result screen asks.
  policy.autoplay = true;
  return policy;
}

}  // namespace morlix::shell
