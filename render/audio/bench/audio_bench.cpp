// Costs of the reveal soundtrack: the whole synthesis, and its loudness stage alone.
#include <benchmark/benchmark.h>

#include "loudness.hpp"
#include "morlix/render/stages.hpp"
#include "morlix/reveal/timeline.hpp"
#include "music.hpp"

using namespace morlix;

namespace {

// Times the whole soundtrack through the public factory, with empty asset paths, so the voice uses
// espeak-ng's default data folder. A fixed name keeps every iteration the same work.
void BM_Synthesize(benchmark::State& state) {
  auto synth = render::make_reveal_audio(render::AssetPaths{});
  render::Scene scene;
  scene.name = "ALEXANDRA";
  for (auto _ : state) {
    auto track = synth->synthesize(scene, reveal::kDuration);
    // A failed synthesis is reported as an error for this benchmark instead of as a misleadingly
    // short timing.
    if (!track) state.SkipWithError("synthesis failed");
    benchmark::DoNotOptimize(track);
  }
}
// A fixed five iterations, in milliseconds, for every benchmark in this file.
BENCHMARK(BM_Synthesize)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Music(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(reveal::audio::render_music(reveal::kDuration));
}
BENCHMARK(BM_Music)->Unit(benchmark::kMillisecond)->Iterations(5);

// Renders the stems once, outside the timed loop, so only the mix and its normalisation are timed.
void BM_Normalise(benchmark::State& state) {
  const auto stems = reveal::audio::render_music(reveal::kDuration);
  for (auto _ : state) {
    // The mix is rebuilt on every iteration because normalise rewrites its input in place. The
    // copy is part of the timed cost. The effects stem is indexed by the bed's length, so it must
    // be at least as long.
    std::vector<float> mix = stems.bed;
    for (std::size_t i = 0; i < mix.size(); ++i) mix[i] += stems.effects[i];
    // -16 LUFS target under a -1.5 dBTP ceiling.
    benchmark::DoNotOptimize(reveal::audio::normalise(mix, -16, -1.5));
  }
}
BENCHMARK(BM_Normalise)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
