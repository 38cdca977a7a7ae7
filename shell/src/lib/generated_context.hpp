#pragma once

#include "asset_store.hpp"
#include "context.hpp"

// Defined by the code the build generates from the configuration file and the built UI folder.
namespace morlix::shell {

AssetStore embedded_asset_store() noexcept;

// Builds the compiled-in context around the embedded files.
Context create_generated_context(AssetStore assets);

}  // namespace morlix::shell
