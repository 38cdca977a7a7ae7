/*
 * Turns a URL on the app origin into a complete answer from the embedded files. The path is
 * normalised, tried under a fixed list of fallback keys, and then typed by its name and bytes.
 */
#include "asset_response.hpp"

#include <array>

#include "content_type.hpp"
#include "url_path.hpp"

namespace morlix::shell {

std::expected<ResolvedAsset, std::string> resolve_asset(const AssetStore& store,
                                                        std::string_view request_path) {
  std::string path = normalized_request_path(request_path);
  // The lookup key always starts with '/'. For example, "about" is tried as "/about",
  // "/about.html", "/about/index.html" and finally "/index.html".
  const std::string key = path.starts_with('/') ? path : "/" + path;
  const std::array<std::string, 4> candidates = {key, key + ".html", key + "/index.html",
                                                 "/index.html"};
  for (const std::string& candidate : candidates) {
    if (auto bytes = store.get(candidate)) {
      return ResolvedAsset{candidate, std::move(path), std::move(*bytes)};
    }
  }
  return std::unexpected("asset not found: " + path);
}

platform::SchemeResponse answer_from_store(const AssetStore& store, std::string_view origin,
                                           std::string_view url) {
  auto resolved = resolve_asset(store, path_on_origin(url, origin));
  if (!resolved) {
    const std::string& text = resolved.error();
    // A failed lookup still carries the origin header, and its body is the error text, for example
    // "asset not found: about".
    return {500,
            {{"Content-Type", "text/plain"}, {"Access-Control-Allow-Origin", std::string(origin)}},
            std::vector<std::uint8_t>(text.begin(), text.end())};
  }
  // The type is judged by the request path, not by the matched key. So "/about" answered from
  // "/about.html" has no extension, and its type comes from the bytes or the fallback.
  std::string type{content_type_for(resolved->path, resolved->bytes)};
  return {200,
          {{"Access-Control-Allow-Origin", std::string(origin)}, {"Content-Type", std::move(type)}},
          std::move(resolved->bytes)};
}

}  // namespace morlix::shell
