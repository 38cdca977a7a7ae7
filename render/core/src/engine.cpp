#include "morlix/render/core/engine.hpp"

#include <filesystem>

#include "morlix/render/core/event_log.hpp"

namespace morlix::render::core {

EngineOptions default_engine_options() {
  EngineOptions options;
  options.model_path = MORLIX_DEFAULT_MODEL_PATH;
  const std::filesystem::path fonts = MORLIX_DEFAULT_FONTS_DIR;
  const std::filesystem::path node_modules = MORLIX_DEFAULT_NODE_MODULES;
  options.assets.solid_font = (fonts / "pokemon_solid.ttf").string();
  options.assets.hollow_font = (fonts / "pokemon_hollow.ttf").string();
  options.assets.arcade_font =
      (node_modules / "@expo-google-fonts/press-start-2p/400Regular/PressStart2P_400Regular.ttf")
          .string();
  options.assets.sans_font =
      (node_modules / "@expo-google-fonts/outfit/900Black/Outfit_900Black.ttf").string();
  options.assets.fallback_font = MORLIX_DEFAULT_FALLBACK_FONT;
  return options;
}

WorkerStagesFactory make_engine_stages(EngineOptions options) {
#if defined(MORLIX_HAVE_ENCODE)
  // A process killed mid-encode leaves its temporary video behind; the next start clears it.
  if (const std::size_t removed = sweep_encoder_leftovers(); removed > 0)
    log_event("leftovers_removed", {{"files", static_cast<long long>(removed)}});
#endif
  return [options]() -> Result<WorkerStages> {
    WorkerStages stages;
#if defined(MORLIX_HAVE_CUTOUT)
    auto cutout = make_isnet_cutout(CutoutOptions{options.model_path, options.cutout_size});
    if (!cutout) return std::unexpected(cutout.error());
    stages.cutout = std::move(*cutout);
    stages.silhouette = [](const RgbaImage& photo, const Mask& mask) {
      return make_silhouette(photo, mask);
    };
#else
    return fail(500, "This program was built without the cut-out stage.");
#endif
#if defined(MORLIX_HAVE_COMPOSE)
    stages.composer = make_reveal_composer(options.assets);
#else
    return fail(500, "This program was built without the compose stage.");
#endif
#if defined(MORLIX_HAVE_AUDIO)
    stages.audio = make_reveal_audio(options.assets);
#else
    return fail(500, "This program was built without the audio stage.");
#endif
#if defined(MORLIX_HAVE_ENCODE)
    stages.make_encoder = [encoder = options.encoder] { return make_ffmpeg_encoder(encoder); };
#else
    return fail(500, "This program was built without the encode stage.");
#endif
    if (!stages.composer || !stages.audio) return fail(500, "A render stage could not be created.");
    return stages;
  };
}

}  // namespace morlix::render::core
