#pragma once

#include <memory>

#include "asset_store.hpp"
#include "morlix/platform/scheme.hpp"

namespace morlix::shell {

// Answers every request on the app origin. It receives the responder itself, so a route that
// answers later (from another service) can be added beside the embedded files.
platform::SchemeHandler make_origin_handler(std::shared_ptr<const AssetStore> store);

}  // namespace morlix::shell
