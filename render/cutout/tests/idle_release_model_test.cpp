// The real network behind the idle release: let go, loaded again, the same answer.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <thread>

#include "morlix/render/cutout/idle_release.hpp"

namespace morlix::render {
namespace {

using namespace std::chrono_literals;

// Throws rather than returning an empty image so that a missing fixture stops the test instead of
// being cut.
RgbaImage load_rgba(const std::string& path) {
  const cv::Mat bgr = cv::imread(path, cv::IMREAD_COLOR);
  if (bgr.empty()) throw std::runtime_error("cannot read fixture " + path);
  cv::Mat rgba;
  // RgbaImage holds four bytes a pixel, while imread gives three in BGR order.
  cv::cvtColor(bgr, rgba, cv::COLOR_BGR2RGBA);
  RgbaImage image;
  image.width = rgba.cols;
  image.height = rgba.rows;
  // The converted Mat is continuous, so the span is width*height*4 bytes.
  image.pixels.assign(rgba.datastart, rgba.dataend);
  return image;
}

TEST(IdleReleaseModel, ACutAfterTheReleaseGivesTheSameMask) {
  if (!std::filesystem::exists(MORLIX_MODEL_PATH))
    GTEST_SKIP() << "cut-out model absent at " << MORLIX_MODEL_PATH;
  // Counted through on_release, which the wrapper calls once the model is let go.
  std::atomic<int> releases{0};
  // A 256-pixel network with a 200 ms idle spell.
  auto cutout = make_idle_release_cutout(
      [] { return make_isnet_cutout({.model_path = MORLIX_MODEL_PATH, .input_size = 256}); }, 200ms,
      {.on_load = {}, .on_release = [&] { ++releases; }});
  ASSERT_TRUE(cutout.has_value()) << cutout.error().detail;
  const RgbaImage photo = load_rgba(std::string(MORLIX_CUTOUT_FIXTURES) + "/astronaut_256.png");

  const auto first = (*cutout)->cut(photo);
  ASSERT_TRUE(first.has_value()) << first.error().detail;
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  // Polls every 20 ms for up to 30 s, since the release happens on its own once the spell passes.
  while (releases == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(20ms);
  ASSERT_EQ(releases, 1) << "the model was not released";

  // This cut has to load the network again; its mask must match the first byte for byte.
  const auto again = (*cutout)->cut(photo);
  ASSERT_TRUE(again.has_value()) << again.error().detail;
  EXPECT_EQ(again->alpha, first->alpha);
}

}  // namespace
}  // namespace morlix::render
