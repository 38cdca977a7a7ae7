/*
 * Points each engine data file at its installed copy beside the executable when that copy exists,
 * and keeps the build-time path otherwise. Each file is checked on its own, so a partial install
 * mixes both sources.
 */
#include "engine_data.hpp"

#include <string>
#include <system_error>

namespace morlix::shell {
namespace {

void prefer_installed(const std::filesystem::path& data, const char* relative, std::string& path) {
  const std::filesystem::path installed = data / relative;
  std::error_code error;
  // The error_code overload reports a missing or unreadable path as false instead of throwing.
  if (std::filesystem::is_regular_file(installed, error))
    path = installed.lexically_normal().string();
}

}  // namespace

render::core::EngineOptions engine_options_near(const std::filesystem::path& executable_dir,
                                                render::core::EngineOptions build_time) {
  // With no known executable folder, every build-time path is returned unchanged.
  if (executable_dir.empty()) return build_time;
  const std::filesystem::path data = executable_dir / kInstalledDataDir;
  prefer_installed(data, "model/isnet_fp32.onnx", build_time.model_path);
  prefer_installed(data, "fonts/pokemon_solid.ttf", build_time.assets.solid_font);
  prefer_installed(data, "fonts/pokemon_hollow.ttf", build_time.assets.hollow_font);
  prefer_installed(data, "fonts/morlix_arcade.ttf", build_time.assets.arcade_font);
  prefer_installed(data, "fonts/Outfit_900Black.ttf", build_time.assets.sans_font);
  return build_time;
}

}  // namespace morlix::shell
