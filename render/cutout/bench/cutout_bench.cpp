// Cut-out time per photo at each candidate network size, on two threads, with the mask's
// agreement (IoU) against the 1024 x 1024 result of the same photo.
#include <benchmark/benchmark.h>

#include <map>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>

#include "morlix/render/stages.hpp"

namespace {

using morlix::render::Mask;
using morlix::render::RgbaImage;

// Each name is read as a .png under MORLIX_SAMPLE_PHOTOS and benchmarked at every size in kSizes.
const char* const kPhotos[] = {"astronaut", "chelsea", "coffee"};
constexpr int kSizes[] = {512, 640, 768, 896, 1024};
constexpr int kReferenceSize = 1024;

RgbaImage load(const std::string& name) {
  const cv::Mat bgr = cv::imread(std::string(MORLIX_SAMPLE_PHOTOS) + "/" + name + ".png");
  cv::Mat rgba;
  cv::cvtColor(bgr, rgba, cv::COLOR_BGR2RGBA);
  // Copies the converted pixels, four bytes each, row after row.
  return RgbaImage{rgba.cols, rgba.rows, std::vector<std::uint8_t>(rgba.datastart, rgba.dataend)};
}

std::unique_ptr<morlix::render::Cutout> make(int size) {
  auto made =
      morlix::render::make_isnet_cutout({.model_path = MORLIX_MODEL_PATH, .input_size = size});
  // A model that cannot be made throws, aborting the run instead of timing nothing.
  if (!made) throw std::runtime_error(made.error().detail);
  return std::move(*made);
}

// An empty mask (no subject) counts as an empty set.
Mask cut_or_empty(morlix::render::Cutout& cutout, const RgbaImage& photo) {
  auto mask = cutout.cut(photo);
  if (mask) return *mask;
  return Mask{photo.width, photo.height,
              std::vector<std::uint8_t>(static_cast<std::size_t>(photo.width * photo.height), 0)};
}

const Mask& reference(const std::string& name, const RgbaImage& photo) {
  // Keyed by photo name, so the 1024 model is made and run once per photo for all five sizes, not
  // once per benchmark.
  static std::map<std::string, Mask> cache;
  auto it = cache.find(name);
  if (it == cache.end()) {
    auto cutout = make(kReferenceSize);
    it = cache.emplace(name, cut_or_empty(*cutout, photo)).first;
  }
  return it->second;
}

double iou(const Mask& a, const Mask& b) {
  std::size_t both = 0;
  std::size_t either = 0;
  // Walks a's pixels, so b must be as long; any non-zero alpha counts as subject. For example, 30
  // shared over 50 in either gives 0.6, and two empty masks give 1.0.
  for (std::size_t i = 0; i < a.alpha.size(); ++i) {
    both += (a.alpha[i] != 0 && b.alpha[i] != 0) ? 1u : 0u;
    either += (a.alpha[i] != 0 || b.alpha[i] != 0) ? 1u : 0u;
  }
  return either == 0 ? 1.0 : static_cast<double>(both) / static_cast<double>(either);
}

void BM_Cutout(benchmark::State& state, const std::string& name, int size) {
  cv::setNumThreads(2);
  const RgbaImage photo = load(name);
  const Mask& ref = reference(name, photo);
  auto cutout = make(size);
  Mask mask;
  // Only the cut is timed; the photo load, reference and model creation above stay outside the
  // loop.
  for (auto _ : state) {
    mask = cut_or_empty(*cutout, photo);
    benchmark::DoNotOptimize(mask.alpha.data());
  }
  // Scored on the last iteration's mask.
  state.counters["iou_vs_1024"] = iou(mask, ref);
  std::size_t subject = 0;
  for (auto a : mask.alpha) subject += a != 0 ? 1u : 0u;
  state.counters["subject_share"] =
      static_cast<double>(subject) / static_cast<double>(mask.alpha.size());
}

// Registers every photo and size pair during static initialisation, before BENCHMARK_MAIN's main
// runs. That makes 3 × 5 = 15 benchmarks of exactly 2 iterations each.
[[maybe_unused]] const bool registered = [] {
  for (const char* photo : kPhotos) {
    for (int size : kSizes) {
      benchmark::RegisterBenchmark(
          ("cutout/" + std::string(photo) + "/" + std::to_string(size)).c_str(), BM_Cutout,
          std::string(photo), size)
          ->Unit(benchmark::kMillisecond)
          ->Iterations(2)
          ->MeasureProcessCPUTime()
          ->UseRealTime();
    }
  }
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
