// Costs of the reveal composer: building layers once per job, and each frame.
#include <benchmark/benchmark.h>

#include <vector>

#include "backdrop.hpp"
#include "dev_assets.hpp"
#include "morlix/render/stages.hpp"
#include "morlix/reveal/timeline.hpp"

using namespace morlix;

namespace {

const reveal::dev::SyntheticSubject& subject() {
  static const auto s = reveal::dev::synthetic_subject(800, 1000, false);
  return s;
}

render::Scene scene(render::Theme theme) {
  render::Scene sc;
  sc.photo = &subject().photo;
  sc.mask = &subject().mask;
  sc.silhouette = &subject().silhouette;
  sc.theme = theme;
  sc.font_style = render::FontStyle::solid;
  sc.name = "ALEXANDRA";
  return sc;
}

const char* theme_name(int t) {
  static const char* names[] = {"classic", "gold", "neon"};
  return names[t];
}

void BM_BackdropBuild(benchmark::State& state) {
  const auto theme = static_cast<render::Theme>(state.range(0));
  state.SetLabel(theme_name(static_cast<int>(state.range(0))));
  for (auto _ : state)
    benchmark::DoNotOptimize(reveal::make_backdrop(theme, render::VideoFormat::landscape));
}
BENCHMARK(BM_BackdropBuild)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// Per job, with the theme's backdrop already built by an earlier job.
void BM_Prepare(benchmark::State& state) {
  const auto theme = static_cast<render::Theme>(state.range(0));
  state.SetLabel(theme_name(static_cast<int>(state.range(0))));
  auto composer = render::make_reveal_composer(reveal::dev::source_tree_assets());
  const render::Scene sc = scene(theme);
  if (!composer->prepare(sc)) state.SkipWithError("prepare failed");
  for (auto _ : state) benchmark::DoNotOptimize(composer->prepare(sc));
}
BENCHMARK(BM_Prepare)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// Average over the whole timeline: every frame of the video once per pass.
void BM_RenderFrame(benchmark::State& state) {
  const auto theme = static_cast<render::Theme>(state.range(0));
  state.SetLabel(theme_name(static_cast<int>(state.range(0))));
  auto composer = render::make_reveal_composer(reveal::dev::source_tree_assets());
  if (!composer->prepare(scene(theme))) state.SkipWithError("prepare failed");
  std::vector<std::uint8_t> frame(static_cast<std::size_t>(render::kVideoWidth) *
                                  render::kVideoHeight * 4);
  int index = 0;
  for (auto _ : state) {
    composer->render_frame(index, frame);
    benchmark::DoNotOptimize(frame.data());
    index = (index + 1) % composer->frame_count();
  }
}
BENCHMARK(BM_RenderFrame)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(420);

// The costliest frames: the flash and the slam, where layers are resampled.
void BM_RenderRevealFrame(benchmark::State& state) {
  const auto theme = static_cast<render::Theme>(state.range(0));
  state.SetLabel(theme_name(static_cast<int>(state.range(0))));
  auto composer = render::make_reveal_composer(reveal::dev::source_tree_assets());
  if (!composer->prepare(scene(theme))) state.SkipWithError("prepare failed");
  std::vector<std::uint8_t> frame(static_cast<std::size_t>(render::kVideoWidth) *
                                  render::kVideoHeight * 4);
  const int reveal_frame = static_cast<int>(reveal::kReveal * render::kVideoFps + 0.5);
  for (auto _ : state) {
    composer->render_frame(reveal_frame + 2, frame);
    benchmark::DoNotOptimize(frame.data());
  }
}
BENCHMARK(BM_RenderRevealFrame)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
