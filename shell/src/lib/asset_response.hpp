#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "asset_store.hpp"
#include "morlix/platform/scheme.hpp"

namespace morlix::shell {

struct ResolvedAsset {
  std::string key;   // the entry that answered
  std::string path;  // the normalised request path the content type is judged by
  std::vector<std::uint8_t> bytes;
};

// Exact key, then ".html", then "/index.html", then the document shell. The error is the text of
// the failure answer.
std::expected<ResolvedAsset, std::string> resolve_asset(const AssetStore& store,
                                                        std::string_view request_path);

// The full answer for a URL: 200 with the file, or 500 with the reason.
platform::SchemeResponse answer_from_store(const AssetStore& store, std::string_view origin,
                                           std::string_view url);

}  // namespace morlix::shell
