#pragma once

#include <memory>

#include "asset_store.hpp"
#include "in_process_api.hpp"
#include "morlix/platform/scheme.hpp"

namespace morlix::shell {

// The app origin as the studio window sees it: API paths answered by the in-process render
// service, every other path by the embedded files.
platform::SchemeHandler make_app_origin_handler(std::shared_ptr<const AssetStore> store,
                                                std::shared_ptr<InProcessApi> api);

}  // namespace morlix::shell
