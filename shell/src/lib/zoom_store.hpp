#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace morlix::shell {

// Where the window's page zoom is kept between runs: "zoom" in the studio's folder (named by its
// bundle identifier) of the user's configuration folder ($XDG_CONFIG_HOME, else ~/.config); empty
// when neither is known.
std::filesystem::path zoom_file(std::string_view studio_folder, const char* xdg_config_home,
                                const char* home);

// The stored level; none when the file is missing or holds no positive number.
std::optional<double> load_zoom(const std::filesystem::path& file);
// Writes the level whole (a new file renamed over the old one); false when it could not.
bool save_zoom(const std::filesystem::path& file, double level);

}  // namespace morlix::shell
