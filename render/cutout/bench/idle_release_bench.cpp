// What the model's release costs the next cut-out: a cut that loads the model first, against a
// cut on the loaded model, at the studio's network size. Prints both and their difference.
#include <chrono>
#include <cstdio>
#include <functional>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <stdexcept>
#include <string>
#include <thread>

#include "morlix/render/cutout/idle_release.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

morlix::render::RgbaImage load(const std::string& name) {
  const cv::Mat bgr = cv::imread(std::string(MORLIX_SAMPLE_PHOTOS) + "/" + name + ".png");
  // imread yields an empty matrix when the file is missing; that is turned into an error here
  // instead of being converted.
  if (bgr.empty()) throw std::runtime_error("no sample photo " + name);
  cv::Mat rgba;
  cv::cvtColor(bgr, rgba, cv::COLOR_BGR2RGBA);
  return {rgba.cols, rgba.rows, std::vector<std::uint8_t>(rgba.datastart, rgba.dataend)};
}

double seconds_of(const std::function<void()>& work) {
  const auto start = Clock::now();
  work();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main() {
  cv::setNumThreads(2);
  const auto photo = load("astronaut");
  constexpr int kRuns = 3;
  double loads = 0;
  int released = 0;
  auto cutout = morlix::render::make_idle_release_cutout(
      [] {
        return morlix::render::make_isnet_cutout(
            {.model_path = MORLIX_MODEL_PATH, .input_size = 768});
      },
      500ms,
      {.on_load = [&](std::chrono::duration<double> took) { loads += took.count(); },
       .on_release = [&] { ++released; }});
  if (!cutout) {
    std::fprintf(stderr, "%s\n", cutout.error().detail.c_str());
    return 1;
  }
  // A failed cut throws, ending the bench instead of timing a failure.
  auto cut = [&] {
    if (!(*cutout)->cut(photo)) throw std::runtime_error("the cut-out failed");
  };
  cut();  // the first forward sets the network up
  double warm = 0, reloaded = 0;
  for (int i = 0; i < kRuns; ++i) warm += seconds_of(cut);
  for (int i = 0; i < kRuns; ++i) {
    const int before = released;
    while (released == before) std::this_thread::sleep_for(50ms);
    // Reset before each reloaded cut, so after the loop loads holds only the last load's time, as
    // printed.
    loads = 0;
    reloaded += seconds_of(cut);
  }
  std::printf("idle-release-bench: cut-out at 768 px, %d runs each (s)\n", kRuns);
  std::printf("  warm cut                 %.2f\n", warm / kRuns);
  std::printf("  cut after the release    %.2f (of which the last load %.2f)\n", reloaded / kRuns,
              loads);
  // Difference of the averages: warm totals of 1.2 s and reloaded totals of 4.5 s over 3 runs give
  // (4.5 − 1.2) / 3 = 1.10 s.
  std::printf("  reload cost              %.2f\n", (reloaded - warm) / kRuns);
  return 0;
}
