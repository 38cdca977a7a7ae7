#pragma once
// The window settings of the configuration file, each named once: its key in the file and the
// member of WindowConfig it sets, read from the file and written into the generated context alike.
#include <nlohmann/json.hpp>
#include <string>

#include "morlix/platform/window_config.hpp"

namespace morlix::shell::embed {

// One window object of the configuration file. Throws on a key no window setting has, and on a
// value of the wrong type.
platform::WindowConfig window_from_json(const nlohmann::json& window);

// Statements that build `config` in the generated context, one per setting: `w.title = "…";`.
std::string window_statements(const platform::WindowConfig& config);

}  // namespace morlix::shell::embed
