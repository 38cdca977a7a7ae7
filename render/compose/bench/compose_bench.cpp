// Costs of the reveal composer: building layers once per job, and each frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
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

render::Scene scene(render::Theme theme, render::VideoFormat format) {
  render::Scene sc;
  sc.format = format;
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

std::string label(const benchmark::State& state) {
  static const char* formats[] = {"landscape", "portrait", "square"};
  return std::string(theme_name(static_cast<int>(state.range(0)))) + " " + formats[state.range(1)];
}

render::VideoFormat format_of(const benchmark::State& state) {
  return static_cast<render::VideoFormat>(state.range(1));
}

std::vector<std::uint8_t> frame_buffer(render::VideoFormat format) {
  const render::FrameSize size = render::frame_size(format);
  return std::vector<std::uint8_t>(static_cast<std::size_t>(size.width) *
                                   static_cast<std::size_t>(size.height) * 4);
}

// Every theme in every format.
void themes_and_formats(benchmark::internal::Benchmark* b) {
  for (int theme = 0; theme < 3; ++theme)
    for (int format = 0; format < 3; ++format) b->Args({theme, format});
}

void BM_BackdropBuild(benchmark::State& state) {
  const auto theme = static_cast<render::Theme>(state.range(0));
  state.SetLabel(label(state));
  for (auto _ : state) benchmark::DoNotOptimize(reveal::make_backdrop(theme, format_of(state)));
}
BENCHMARK(BM_BackdropBuild)->Apply(themes_and_formats)->Unit(benchmark::kMillisecond);

// Per job, with the theme's backdrop already built by an earlier job.
void BM_Prepare(benchmark::State& state) {
  const auto theme = static_cast<render::Theme>(state.range(0));
  state.SetLabel(label(state));
  auto composer = render::make_reveal_composer(reveal::dev::source_tree_assets());
  const render::Scene sc = scene(theme, format_of(state));
  if (!composer->prepare(sc)) state.SkipWithError("prepare failed");
  for (auto _ : state) benchmark::DoNotOptimize(composer->prepare(sc));
}
BENCHMARK(BM_Prepare)->Apply(themes_and_formats)->Unit(benchmark::kMillisecond);

// Average over the whole timeline: every frame of the video once per pass.
void BM_RenderFrame(benchmark::State& state) {
  const auto theme = static_cast<render::Theme>(state.range(0));
  state.SetLabel(label(state));
  auto composer = render::make_reveal_composer(reveal::dev::source_tree_assets());
  if (!composer->prepare(scene(theme, format_of(state)))) state.SkipWithError("prepare failed");
  std::vector<std::uint8_t> frame = frame_buffer(format_of(state));
  int index = 0;
  for (auto _ : state) {
    composer->render_frame(index, frame);
    benchmark::DoNotOptimize(frame.data());
    index = (index + 1) % composer->frame_count();
  }
}
BENCHMARK(BM_RenderFrame)
    ->Apply(themes_and_formats)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(420);

// Each stretch of the timeline on its own, so a format's extra cost can be traced to the
// stretch that pays it: the opening (iris, silhouette pop), the silhouette at rest, the flash
// (punch, slam) and the colour subject at rest.
struct Phase {
  const char* name;
  double from, to;  // seconds
};
constexpr Phase kPhases[] = {
    {"opening", 0.0, reveal::kSilhouetteIn + reveal::kSilhouettePop},
    {"silhouette", reveal::kSilhouetteIn + reveal::kSilhouettePop, reveal::kFlashStart},
    {"flash", reveal::kFlashStart, reveal::kFlashEnd},
    {"colour", reveal::kFlashEnd, reveal::kDuration}};

void themes_formats_and_phases(benchmark::internal::Benchmark* b) {
  for (int theme = 0; theme < 3; ++theme)
    for (int format = 0; format < 3; ++format)
      for (int phase = 0; phase < 4; ++phase) b->Args({theme, format, phase});
}

void BM_RenderPhase(benchmark::State& state) {
  const auto theme = static_cast<render::Theme>(state.range(0));
  const Phase& phase = kPhases[state.range(2)];
  state.SetLabel(label(state) + " " + phase.name);
  auto composer = render::make_reveal_composer(reveal::dev::source_tree_assets());
  if (!composer->prepare(scene(theme, format_of(state)))) state.SkipWithError("prepare failed");
  std::vector<std::uint8_t> frame = frame_buffer(format_of(state));
  const int first = static_cast<int>(std::ceil(phase.from * render::kVideoFps));
  const int end =
      std::min(composer->frame_count(), static_cast<int>(std::ceil(phase.to * render::kVideoFps)));
  int index = first;
  for (auto _ : state) {
    composer->render_frame(index, frame);
    benchmark::DoNotOptimize(frame.data());
    index = index + 1 < end ? index + 1 : first;
  }
}
BENCHMARK(BM_RenderPhase)->Apply(themes_formats_and_phases)->Unit(benchmark::kMillisecond);

// The costliest frames: the flash and the slam, where layers are resampled.
void BM_RenderRevealFrame(benchmark::State& state) {
  const auto theme = static_cast<render::Theme>(state.range(0));
  state.SetLabel(label(state));
  auto composer = render::make_reveal_composer(reveal::dev::source_tree_assets());
  if (!composer->prepare(scene(theme, format_of(state)))) state.SkipWithError("prepare failed");
  std::vector<std::uint8_t> frame = frame_buffer(format_of(state));
  const int reveal_frame = static_cast<int>(reveal::kReveal * render::kVideoFps + 0.5);
  for (auto _ : state) {
    composer->render_frame(reveal_frame + 2, frame);
    benchmark::DoNotOptimize(frame.data());
  }
}
BENCHMARK(BM_RenderRevealFrame)->Apply(themes_and_formats)->Unit(benchmark::kMillisecond);

// The three formats of one theme drawn in turn, frame by frame, on the same core in the same
// run, so a busy spell on a shared machine hits them alike: each format's cost per frame and
// portrait and square against landscape. Over the whole timeline (0) or the reveal frame (1).
void BM_FormatRatios(benchmark::State& state) {
  const auto theme = static_cast<render::Theme>(state.range(0));
  const bool reveal_only = state.range(1) != 0;
  state.SetLabel(std::string(theme_name(static_cast<int>(state.range(0)))) +
                 (reveal_only ? " reveal frame" : " whole timeline"));
  constexpr render::VideoFormat kFormats[] = {
      render::VideoFormat::landscape, render::VideoFormat::portrait, render::VideoFormat::square};
  std::vector<std::unique_ptr<render::Composer>> composers;
  std::vector<std::vector<std::uint8_t>> frames;
  for (const render::VideoFormat format : kFormats) {
    composers.push_back(render::make_reveal_composer(reveal::dev::source_tree_assets()));
    if (!composers.back()->prepare(scene(theme, format))) state.SkipWithError("prepare failed");
    frames.push_back(frame_buffer(format));
  }
  const int reveal_frame = static_cast<int>(reveal::kReveal * render::kVideoFps + 0.5) + 2;
  double seconds[3] = {0, 0, 0};
  int index = 0;
  for (auto _ : state) {
    const int frame = reveal_only ? reveal_frame : index;
    for (std::size_t f = 0; f < 3; ++f) {
      const auto start = std::chrono::steady_clock::now();
      composers[f]->render_frame(frame, frames[f]);
      benchmark::DoNotOptimize(frames[f].data());
      seconds[f] += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    index = (index + 1) % reveal::kFrameCount;
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["landscape_ms"] = seconds[0] * 1000 / n;
  state.counters["portrait_ms"] = seconds[1] * 1000 / n;
  state.counters["square_ms"] = seconds[2] * 1000 / n;
  state.counters["portrait/landscape"] = seconds[1] / seconds[0];
  state.counters["square/landscape"] = seconds[2] / seconds[0];
}
BENCHMARK(BM_FormatRatios)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3 * reveal::kFrameCount);

}  // namespace

BENCHMARK_MAIN();
