/*
 * Builds the engine's settings and the factory that assembles each worker's render stages. The
 * five data files are named in one place, and both the build-time data folder and an installed
 * copy beside the executable resolve them through it. The stages factory captures the options by
 * value and builds a fresh set of stages on every call. Which stages exist depends on the build
 * flags, and a build without any one of them makes every factory call fail.
 */
#include "morlix/render/core/engine.hpp"

#include <filesystem>
#include <system_error>

#include "morlix/render/core/engine_data_files.hpp"
#include "morlix/render/core/event_log.hpp"
#if defined(MORLIX_HAVE_CUTOUT)
#include "morlix/render/cutout/idle_release.hpp"
#endif
#include "morlix/render/verdict.hpp"

namespace morlix::render::core {

namespace {

// Every data file the engine reads, as a member of the options and its name in the data folder.
template <class Visit>
void for_each_data_file(EngineOptions& options, Visit&& visit) {
  // The model and all four fonts are visited, so any path rule applied here reaches each of them.
  visit(options.model_path, engine_data::model);
  visit(options.assets.solid_font, engine_data::solid_font);
  visit(options.assets.hollow_font, engine_data::hollow_font);
  visit(options.assets.arcade_font, engine_data::arcade_font);
  visit(options.assets.sans_font, engine_data::sans_font);
}

}  // namespace

EngineOptions engine_options_in(const std::filesystem::path& data_dir) {
  EngineOptions options;
  for_each_data_file(options, [&](std::string& path, std::string_view name) {
    // Each path is the data folder joined with the file's name and normalized, so a folder given
    // with "." or ".." parts still yields a plain path.
    path = (data_dir / name).lexically_normal().string();
  });
  // These fonts come from build-time macros rather than the data folder, so neither the folder nor
  // the installed copy changes them.
  options.assets.fallback_font = MORLIX_DEFAULT_FALLBACK_FONT;
  options.assets.script_fonts = {MORLIX_DEFAULT_SCRIPT_FONTS};
  options.assets.cjk_fallback_font = MORLIX_DEFAULT_CJK_FALLBACK_FONT;
  options.assets.emoji_font = MORLIX_DEFAULT_EMOJI_FONT;
  return options;
}

EngineOptions default_engine_options() { return engine_options_in(MORLIX_BUILD_DATA_DIR); }

EngineOptions engine_options_near(const std::filesystem::path& executable_dir,
                                  EngineOptions build_time) {
  // With no known executable folder, the build-time paths stand unchanged.
  if (executable_dir.empty()) return build_time;
  const std::filesystem::path installed = executable_dir / engine_data::installed_dir;
  // Files are replaced one by one: for each, an installed copy wins only if it exists as a regular
  // file, and otherwise the build-time path stays.
  for_each_data_file(build_time, [&](std::string& path, std::string_view name) {
    const std::filesystem::path candidate = installed / name;
    std::error_code error;
    // The error_code overload turns a missing or unreadable candidate into false rather than an
    // exception.
    if (std::filesystem::is_regular_file(candidate, error))
      path = candidate.lexically_normal().string();
  });
  return build_time;
}

// The sweep runs once, when the factory is made, and not each time a worker calls it.
WorkerStagesFactory make_engine_stages(EngineOptions options) {
#if defined(MORLIX_HAVE_ENCODE)
  // A process killed mid-encode leaves its temporary video behind; the next start clears it.
  if (const std::size_t removed = sweep_encoder_leftovers(); removed > 0)
    log_event("leftovers_removed", {{"files", static_cast<long long>(removed)}});
#endif
  return [options]() -> Result<WorkerStages> {
    WorkerStages stages;
#if defined(MORLIX_HAVE_CUTOUT)
    IdleReleaseEvents events;
    events.on_load = [](std::chrono::duration<double> took) {
      log_event("model_loaded", {{"seconds", took.count()}});
    };
    events.on_release = [] { log_event("model_released"); };
    auto cutout = make_idle_release_cutout(
        [model = CutoutOptions{options.model_path, options.cutout_size}] {
          return make_isnet_cutout(model);
        },
        options.cutout_quiet_spell, std::move(events));
    // A failure to set up the cut-out stops this set of stages and returns its error unchanged.
    if (!cutout) return std::unexpected(cutout.error());
    stages.cutout = std::move(*cutout);
    stages.silhouette = [](const RgbaImage& photo, const Mask& mask) {
      return make_silhouette(photo, mask);
    };
    stages.verdict = [](const Mask& mask) { return judge_cutout(mask); };
#else
    return fail(ErrorCode::engine_unavailable, "This program was built without the cut-out stage.");
#endif
#if defined(MORLIX_HAVE_COMPOSE)
    stages.composer = make_reveal_composer(options.assets);
#else
    return fail(ErrorCode::engine_unavailable, "This program was built without the compose stage.");
#endif
#if defined(MORLIX_HAVE_AUDIO)
    stages.audio = make_reveal_audio(options.assets);
#else
    return fail(ErrorCode::engine_unavailable, "This program was built without the audio stage.");
#endif
#if defined(MORLIX_HAVE_ENCODE)
    stages.make_encoder = [encoder = options.encoder] { return make_ffmpeg_encoder(encoder); };
#else
    return fail(ErrorCode::engine_unavailable, "This program was built without the encode stage.");
#endif
    // The compose and audio makers return empty stages on failure rather than an error, so that is
    // checked here.
    if (!stages.composer || !stages.audio)
      return fail(ErrorCode::engine_unavailable, "A render stage could not be created.");
    return stages;
  };
}

}  // namespace morlix::render::core
