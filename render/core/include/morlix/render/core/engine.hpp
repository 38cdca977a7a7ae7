#pragma once
// The real stages behind the pipeline: the cut-out model, the reveal composer, the reveal
// sound and the FFmpeg encoder, with their data files.
#include <string>

#include "morlix/render/core/pipeline.hpp"
#include "morlix/render/scene.hpp"
#include "morlix/render/stages.hpp"

namespace morlix::render::core {

struct EngineOptions {
  std::string model_path;
  int cutout_size = 768;
  AssetPaths assets;
  EncoderOptions encoder;
};

// Paths fixed at build time (the model, the lettering faces, the fallback face).
EngineOptions default_engine_options();

// Each call builds one worker's stages; fails when the model cannot be loaded or a stage
// is not built into this program.
WorkerStagesFactory make_engine_stages(EngineOptions options);

}  // namespace morlix::render::core
