/*
 * Decides which app-origin URLs belong to the render API by decoding the path before the router is
 * asked. That choice also decides whose request bodies are read.
 */
#include "api_route.hpp"

#include "app_origin.hpp"
#include "morlix/render/core/api_router.hpp"
#include "url_path.hpp"

namespace morlix::shell {

std::optional<std::string> api_path_of(std::string_view url) {
  const std::string_view raw = path_on_origin(url, kAppOrigin);
  if (raw.empty()) return std::nullopt;
  std::string path = percent_decode_lossy(raw);
  if (!render::core::ApiRouter::owns(path)) return std::nullopt;
  return path;
}

bool wants_request_body(std::string_view method, std::string_view url) {
  return method == "POST" && api_path_of(url).has_value();
}

}  // namespace morlix::shell
