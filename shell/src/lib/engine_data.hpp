#pragma once

#include <filesystem>

#include "morlix/render/core/engine.hpp"

namespace morlix::shell {

// Where an installed studio keeps the model and lettering faces, relative to its executable.
inline constexpr const char* kInstalledDataDir = "../share/morlix-studio";

// The engine's data files: each one taken from the installed data folder beside `executable_dir`
// when it is there, otherwise from the path fixed at build time.
render::core::EngineOptions engine_options_near(const std::filesystem::path& executable_dir,
                                                render::core::EngineOptions build_time);

}  // namespace morlix::shell
