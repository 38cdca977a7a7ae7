// Encoding a whole 7 s reveal (210 frames of 1920 x 1080) on two threads with the encoder's
// own settings and at each libx264 preset: time against output size.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "morlix/render/stages.hpp"

namespace {

using namespace morlix::render;

constexpr int kFrames = 210;

// Frames shaped like the reveal: a backdrop with rays, a dark figure drifting in, a white
// flash, then a busy coloured picture. Built once; each frame is a shifted copy.
struct Footage {
  std::vector<std::uint8_t> backdrop;
  std::vector<std::uint8_t> figure;
  std::vector<std::uint8_t> reveal;
};

std::uint8_t clamp8(double v) {
  return static_cast<std::uint8_t>(std::fmin(255.0, std::fmax(0.0, v)));
}

// The function-local static is built once, on the first call, under C++'s thread-safe static
// initialisation. That first call happens inside make_frame, which BM_Encode runs with timing
// paused, so the build never counts towards the encode time.
const Footage& footage() {
  static const Footage f = [] {
    Footage out;
    const std::size_t n = static_cast<std::size_t>(kVideoWidth) * kVideoHeight * 4;
    out.backdrop.resize(n);
    out.figure.resize(n);
    out.reveal.resize(n);
    for (int y = 0; y < kVideoHeight; ++y) {
      for (int x = 0; x < kVideoWidth; ++x) {
        const std::size_t i =
            (static_cast<std::size_t>(y) * kVideoWidth + static_cast<std::size_t>(x)) * 4;
        const double dx = x - kVideoWidth / 2.0;
        const double dy = y - kVideoHeight / 2.0;
        // sin(12 * angle) changes sign 24 times around the centre, which gives 24 alternating
        // sectors at full and 0.8 brightness.
        const double ray = std::sin(std::atan2(dy, dx) * 12.0) > 0 ? 1.0 : 0.8;
        // The distance is a fraction of the width. Brightness scales by 1 / (0.5 + r), so the
        // centre gets twice the base colour, for example red 84 from 42, and the corners get less.
        const double r = std::sqrt(dx * dx + dy * dy) / kVideoWidth;
        const std::uint8_t bg[4] = {clamp8(42 * ray / (0.5 + r)), clamp8(117 * ray / (0.5 + r)),
                                    clamp8(187 * ray / (0.5 + r)), 255};
        std::copy(bg, bg + 4, &out.backdrop[i]);
        // An ellipse 300 pixels wide on each side and 420 pixels tall on each side, centred in the
        // frame.
        const bool inside = (dx * dx) / (300.0 * 300.0) + (dy * dy) / (420.0 * 420.0) < 1.0;
        std::copy(bg, bg + 4, &out.figure[i]);
        // Inside the figure only RGB is zeroed; alpha stays 255.
        if (inside) out.figure[i] = out.figure[i + 1] = out.figure[i + 2] = 0;
        out.reveal[i] = inside ? clamp8(200 + 50 * std::sin(x * 0.05)) : bg[0];
        out.reveal[i + 1] = inside ? clamp8(120 + 60 * std::sin(y * 0.07 + x * 0.01)) : bg[1];
        out.reveal[i + 2] = inside ? clamp8(60 + 40 * std::cos(x * 0.03)) : bg[2];
        out.reveal[i + 3] = 255;
      }
    }
    return out;
  }();
  return f;
}

// Frames 0..89 show the figure and later frames show the reveal. Each frame is shifted left by
// (index % 60) * 3 pixels; frame 61, for example, starts 12 bytes in. The last shift bytes of the
// frame are not written and keep what the previous frame left there.
void make_frame(int index, std::vector<std::uint8_t>& frame) {
  const Footage& f = footage();
  const auto& base = index < 90 ? f.figure : f.reveal;
  const std::size_t shift = static_cast<std::size_t>(index % 60) * 4 * 3;  // slow drift
  std::copy(base.begin() + static_cast<std::ptrdiff_t>(shift), base.end(), frame.begin());
  if (index >= 90 && index < 96) {  // flash
    // Frames 90..95 add 200, 170, ... 50 to every byte, alpha included, clamped at 255.
    for (auto& v : frame) v = static_cast<std::uint8_t>(std::min(255, v + 200 - (index - 90) * 30));
  }
}

void BM_Encode(benchmark::State& state, EncoderOptions options) {
  AudioTrack audio;
  // The samples are interleaved stereo, hence the factor of 2, and there are kFrames / kVideoFps
  // seconds' worth of them. Using i / 2 gives both channels of a sample pair the same value.
  audio.samples.assign(static_cast<std::size_t>(kFrames) * kAudioSampleRate / kVideoFps * 2, 0.0f);
  for (std::size_t i = 0; i < audio.samples.size(); ++i) {
    audio.samples[i] = 0.3f * static_cast<float>(std::sin(static_cast<double>(i / 2) * 0.0576));
  }
  std::vector<std::uint8_t> frame(static_cast<std::size_t>(kVideoWidth) * kVideoHeight * 4);
  std::size_t bytes = 0;
  for (auto _ : state) {
    // A new encoder is made each iteration because an encoder accepts open only once and finish
    // only once.
    auto encoder = make_ffmpeg_encoder(options);
    if (!encoder->open(kVideoWidth, kVideoHeight, kVideoFps, audio)) state.SkipWithError("open");
    for (int i = 0; i < kFrames; ++i) {
      state.PauseTiming();
      make_frame(i, frame);
      state.ResumeTiming();
      if (!encoder->push_frame(frame)) state.SkipWithError("push");
    }
    auto out = encoder->finish();
    if (!out) state.SkipWithError("finish");
    // Only the last iteration's size is reported, so the output size is expected to be the same on
    // each run.
    bytes = out ? out->size() : 0;
  }
  state.counters["mp4_kib"] = static_cast<double>(bytes) / 1024.0;
  // kIsRate divides the total frame count by the measured time, which gives encoded frames per
  // second.
  state.counters["encode_fps"] =
      benchmark::Counter(static_cast<double>(kFrames) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}

void register_encode(const std::string& name, const EncoderOptions& options) {
  benchmark::RegisterBenchmark(("encode_210_frames/" + name).c_str(), BM_Encode, options)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(2)
      ->MeasureProcessCPUTime()
      ->UseRealTime();
}

// Registration runs during static initialisation, before the main that BENCHMARK_MAIN defines
// starts reading benchmarks.
[[maybe_unused]] const bool registered = [] {
  // What every job uses, then each preset at one quality for the curve around it.
  EncoderOptions chosen;
  // Every other field keeps the EncoderOptions defaults, which is what sets this run apart from
  // the preset runs.
  chosen.threads = 2;
  register_encode("encoder_defaults", chosen);
  for (const char* preset : {"ultrafast", "superfast", "veryfast", "faster", "fast", "medium"}) {
    register_encode(preset,
                    {.crf = 20, .preset = preset, .tune = "", .x264_params = "", .threads = 2});
  }
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
