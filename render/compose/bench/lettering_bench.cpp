// Costs of the lettering per job: opening the faces a line needs and drawing the answer line,
// for a Latin name and for names that need fallback faces.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "announced_line.hpp"
#include "dev_assets.hpp"
#include "lettering_faces.hpp"
#include "lettering_look.hpp"
#include "plate.hpp"
#include "reveal_composer.hpp"

using namespace morlix;

namespace {

// The names a run picks by its first argument (0 to 2, as DenseRange gives), the last two as raw
// UTF-8 bytes; kLabels holds each one's label at the same index, so the two arrays must stay the
// same length and order.
const char* const kNames[] = {"ALEXANDRA", "\xe6\x9d\x8e \xd9\x85\xd8\xad\xd9\x85\xd8\xaf ALI",
                              "\xe0\xb8\xaa\xe0\xb8\xa1\xe0\xb8\xa8\xe0\xb8\xa3\xe0\xb8\xb5 "
                              "\xe0\xa4\x85\xe0\xa4\xae\xe0\xa4\xbf\xe0\xa4\xa4"};
const char* const kLabels[] = {"latin", "chinese+arabic+latin", "thai+devanagari"};

// Fallback face paths in one fixed order: the general fallback, then every script face as the
// assets list them, then the CJK face last.
std::vector<std::string> fallbacks(const render::AssetPaths& assets) {
  std::vector<std::string> list{assets.fallback_font};
  list.insert(list.end(), assets.script_fonts.begin(), assets.script_fonts.end());
  list.push_back(assets.cjk_fallback_font);
  return list;
}

// Times only the opening of the faces that one answer line needs; the assets, fallback list and
// line are built once outside the loop, so path lookup and line building are not counted.
void BM_OpenFaces(benchmark::State& state) {
  const render::AssetPaths assets = reveal::dev::source_tree_assets();
  const auto list = fallbacks(assets);
  const std::u32string lines[] = {
      reveal::answer_line(kNames[state.range(0)], render::Language::en)};
  state.SetLabel(kLabels[state.range(0)]);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        reveal::open_faces_for(assets.solid_font, list, assets.emoji_font, lines));
  }
}
BENCHMARK(BM_OpenFaces)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// Opens the faces once before timing and skips the run when none come back; each pass then redraws
// the same line with the same arguments.
void BM_AnswerLine(benchmark::State& state) {
  const render::AssetPaths assets = reveal::dev::source_tree_assets();
  const auto list = fallbacks(assets);
  const std::u32string line = reveal::answer_line(kNames[state.range(0)], render::Language::en);
  const std::u32string lines[] = {line};
  auto faces = reveal::open_faces_for(assets.solid_font, list, assets.emoji_font, lines);
  if (!faces) {
    state.SkipWithError("faces missing");
    return;
  }
  const auto look = reveal::lettering_look(render::Theme::classic);
  const auto metrics = reveal::lettering_metrics(render::FontStyle::solid);
  state.SetLabel(kLabels[state.range(0)]);
  reveal::LetteringSprite drawn;
  for (auto _ : state) {
    drawn = reveal::plated_line(*faces, line, metrics.preview_px * 10, 1800, 400, look, metrics);
    benchmark::DoNotOptimize(drawn);
  }
  // Width, height and pixel size of the last sprite drawn, reported so a size change shows up
  // beside the timing.
  state.counters["width"] = drawn.sprite.width;
  state.counters["height"] = drawn.sprite.height;
  state.counters["px"] = drawn.pixel_size;
}
BENCHMARK(BM_AnswerLine)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
