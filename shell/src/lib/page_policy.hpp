#pragma once

#include <string_view>

#include "morlix/platform/page_policy.hpp"

namespace morlix::shell {

// The studio window shows its own origin and nothing else: its pages, their blob: URLs (the
// finished video) and about:blank.
bool may_navigate(std::string_view uri);

// Only the studio's own videos, which the page offers from blob: URLs of the app origin, are
// saved.
bool may_download(std::string_view uri);

// The rules the studio's windows follow, for the platform layer.
platform::PagePolicy studio_page_policy();

}  // namespace morlix::shell
