#pragma once
// The real stages behind the pipeline: the cut-out model, the reveal composer, the reveal
// sound and the FFmpeg encoder, with their data files.
#include <chrono>
#include <filesystem>
#include <string>

#include "morlix/render/core/pipeline.hpp"
#include "morlix/render/scene.hpp"
#include "morlix/render/stages.hpp"

namespace morlix::render::core {

struct EngineOptions {
  std::string model_path;
  int cutout_size = 768;
  // The model is let go after this long without a cut-out, and loaded again on the next.
  std::chrono::milliseconds cutout_quiet_spell = std::chrono::seconds(60);
  AssetPaths assets;
  EncoderOptions encoder;
};

// The engine's data files (the model, the lettering faces) taken from one data folder, laid out
// as the build fills it and the package installs it.
EngineOptions engine_options_in(const std::filesystem::path& data_dir);

// The data folder the build filled.
EngineOptions default_engine_options();

// How every program finds its data: each file from the installed data folder beside
// `executable_dir` when it is there, otherwise as in `build_time`.
EngineOptions engine_options_near(const std::filesystem::path& executable_dir,
                                  EngineOptions build_time);

// Each call builds one worker's stages; fails when the model cannot be loaded or a stage
// is not built into this program.
WorkerStagesFactory make_engine_stages(EngineOptions options);

}  // namespace morlix::render::core
