# The render engine's data files, listed once. The build copies them into one data folder
# (MORLIX_ENGINE_DATA_DIR), the package installs that folder's files, and the code learns their
# names from a header generated here, so no other place names them.
# Each entry: <role>|<name inside the data folder>|<source file>
set(MORLIX_ENGINE_DATA
  "model|model/isnet_fp32.onnx|${MORLIX_MODEL_PATH}"
  "solid_font|fonts/pokemon_solid.ttf|${MORLIX_FONTS_DIR}/pokemon_solid.ttf"
  "hollow_font|fonts/pokemon_hollow.ttf|${MORLIX_FONTS_DIR}/pokemon_hollow.ttf"
  "faces_licence|fonts/OFL.txt|${MORLIX_FONTS_DIR}/OFL.txt"
  "arcade_font|fonts/morlix_arcade.ttf|${MORLIX_FONTS_DIR}/morlix_arcade.ttf"
  "arcade_licence|fonts/OFL-arcade.txt|${MORLIX_FONTS_DIR}/OFL-arcade.txt"
  "sans_font|fonts/Outfit_900Black.ttf|${MORLIX_NODE_MODULES}/@expo-google-fonts/outfit/900Black/Outfit_900Black.ttf")

set(MORLIX_ENGINE_DATA_DIR "${CMAKE_BINARY_DIR}/share/morlix-studio")
# Where an installed program finds the data folder, relative to its executable.
set(MORLIX_INSTALLED_DATA_DIR "../share/morlix-studio")

set(names "")
set(copies "")
foreach(entry IN LISTS MORLIX_ENGINE_DATA)
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 role)
  list(GET fields 1 name)
  list(GET fields 2 source)
  string(APPEND names "inline constexpr std::string_view ${role} = \"${name}\";\n")
  # A plain build may run before the set-up has fetched the model: what is missing is skipped,
  # and the engine reports the missing file by name when it starts.
  get_filename_component(folder "${MORLIX_ENGINE_DATA_DIR}/${name}" DIRECTORY)
  string(APPEND copies "if(EXISTS \"${source}\")\n"
                       "  file(MAKE_DIRECTORY \"${folder}\")\n"
                       "  file(COPY_FILE \"${source}\" \"${MORLIX_ENGINE_DATA_DIR}/${name}\" ONLY_IF_DIFFERENT)\n"
                       "endif()\n")
endforeach()

set(MORLIX_ENGINE_DATA_INCLUDE "${CMAKE_BINARY_DIR}/generated/engine_data/include")
file(CONFIGURE OUTPUT "${MORLIX_ENGINE_DATA_INCLUDE}/morlix/render/core/engine_data_files.hpp"
     CONTENT "#pragma once
// Generated from cmake/EngineData.cmake: the engine's data files, by their names inside the data folder.
#include <string_view>

namespace morlix::render::core::engine_data {
${names}inline constexpr std::string_view installed_dir = \"${MORLIX_INSTALLED_DATA_DIR}\";
}  // namespace morlix::render::core::engine_data
")
file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/generated/engine_data/fill.cmake" CONTENT "${copies}" @ONLY)

add_custom_target(morlix_engine_data ALL
  COMMAND ${CMAKE_COMMAND} -P "${CMAKE_BINARY_DIR}/generated/engine_data/fill.cmake"
  COMMENT "Filling the engine's data folder"
  VERBATIM)
