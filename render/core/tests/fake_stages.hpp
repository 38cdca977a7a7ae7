/*
 * Supplies fixed pipeline stages and PNG test pictures for the service tests. fake_stages turns a
 * FakeSetup into a WorkerStagesFactory. Each call builds a fresh cutout, composer, audio synth,
 * silhouette function and encoder factory, while every worker shares the Gate and run counter
 * through shared_ptr. FakeComposer fills each frame with one byte derived from its index and
 * FakeEncoder keeps each frame's first byte, so a finished video reads back as MP4: followed by
 * one byte per frame and the padding. Throws picks a stage that throws instead of answering.
 */
#pragma once
// Stand-ins for the real stages: fast, deterministic, and able to hold a job mid-way.
#include <png.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "morlix/render/core/pipeline.hpp"

namespace morlix::render::testing {

// A door a stage waits at until the test opens it.
class Gate {
 public:
  // Once open, the gate never closes again, and notify_all releases every waiting stage at once.
  void open() {
    const std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex_);
    // The predicate returns at once when the gate is already open and guards against spurious
    // wakeups.
    changed_.wait(lock, [&] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

// Subject = every pixel that is not pure white.
class FakeCutout : public Cutout {
 public:
  explicit FakeCutout(std::shared_ptr<Gate> gate = nullptr,
                      std::shared_ptr<std::atomic<int>> runs = nullptr)
      : gate_(std::move(gate)), runs_(std::move(runs)) {}
  Result<Mask> cut(const RgbaImage& photo) override {
    // The run is counted before the wait, so a test can see that a cut has started while the gate
    // still holds it.
    if (runs_) ++*runs_;
    if (gate_) gate_->wait();
    // One alpha byte per RGBA pixel: a 32 by 32 all-white picture gives 1024 zero bytes, any stays
    // false and the cut fails with no_subject.
    Mask mask{photo.width, photo.height, std::vector<std::uint8_t>(photo.pixels.size() / 4)};
    bool any = false;
    for (std::size_t i = 0; i < mask.alpha.size(); ++i) {
      const auto* p = &photo.pixels[i * 4];
      mask.alpha[i] = (p[0] == 255 && p[1] == 255 && p[2] == 255) ? 0 : 255;
      any = any || mask.alpha[i] != 0;
    }
    if (!any) return fail(ErrorCode::no_subject, "No subject found in the photo.");
    return mask;
  }

 private:
  std::shared_ptr<Gate> gate_;
  std::shared_ptr<std::atomic<int>> runs_;  // counts every run of the model
};

// Where a stage throws instead of answering, to see the job fail and the process stay up.
enum class Throws { nowhere, in_frame_thread, in_audio_thread, in_encoder };

class FakeComposer : public Composer {
 public:
  explicit FakeComposer(int frames, Throws throws = Throws::nowhere,
                        std::chrono::milliseconds frame_delay = {}, bool show_scene = false)
      : frames_(frames), throws_(throws), frame_delay_(frame_delay), show_scene_(show_scene) {}
  Status prepare(const Scene& scene) override {
    if (scene.photo == nullptr || scene.mask == nullptr || scene.silhouette == nullptr) {
      return fail(ErrorCode::internal, "scene incomplete");
    }
    // Frames that change with every pixel of the photo, mask and silhouette and every choice.
    seed_ = 0;
    if (show_scene_) {
      const auto mix = [&](std::span<const std::uint8_t> bytes) {
        // uint32 arithmetic, so the running hash wraps modulo 2 to the 32nd.
        for (const std::uint8_t b : bytes) seed_ = seed_ * 31 + b;
      };
      mix(scene.photo->pixels);
      mix(scene.mask->alpha);
      mix(scene.silhouette->pixels);
      mix(std::span(reinterpret_cast<const std::uint8_t*>(scene.name.data()), scene.name.size()));
      seed_ = seed_ * 31 + static_cast<std::uint32_t>(scene.theme) * 7 +
              static_cast<std::uint32_t>(scene.format);
    }
    return {};
  }
  int frame_count() const override { return frames_; }
  void render_frame(int index, std::span<std::uint8_t> rgba) override {
    if (throws_ == Throws::in_frame_thread && index == 2) throw std::runtime_error("frame");
    std::this_thread::sleep_for(frame_delay_);
    // Every byte of the frame is index plus seed, low 8 bits only: with seed 0, frame 3 is all 3s.
    std::memset(rgba.data(), static_cast<int>((static_cast<std::uint32_t>(index) + seed_) & 0xFF),
                rgba.size());
    // The encoder keeps each frame's first byte: four frames in a row spell the checksum.
    if (show_scene_) rgba[0] = static_cast<std::uint8_t>(seed_ >> (8 * (index % 4)));
  }

 private:
  int frames_;
  Throws throws_;
  std::chrono::milliseconds frame_delay_;
  bool show_scene_;
  std::uint32_t seed_ = 0;
};

class FakeAudio : public AudioSynth {
 public:
  explicit FakeAudio(Throws throws = Throws::nowhere) : throws_(throws) {}
  Result<AudioTrack> synthesize(const Scene&, double duration_seconds) override {
    if (throws_ == Throws::in_audio_thread) throw std::runtime_error("audio");
    AudioTrack track;
    // The sample count is duration times kAudioSampleRate, truncated, then times kAudioChannels;
    // the samples are left value-initialised.
    track.samples.resize(static_cast<std::size_t>(duration_seconds * kAudioSampleRate) *
                         kAudioChannels);
    return track;
  }

 private:
  Throws throws_;
};

// Writes a recognisable byte pattern instead of an MP4: "MP4:" then one byte per frame.
class FakeEncoder : public VideoEncoder {
 public:
  explicit FakeEncoder(std::size_t padding, Throws throws = Throws::nowhere,
                       std::chrono::milliseconds finish_time = std::chrono::milliseconds(0))
      : padding_(padding), throws_(throws), finish_time_(finish_time) {}
  Status open(int width, int height, int fps, const AudioTrack&) override {
    // Only the exact frame size of one of the three formats at kVideoFps is accepted, so a
    // composer and encoder that disagree on geometry fail the job.
    const bool known = std::ranges::any_of(
        std::array{VideoFormat::landscape, VideoFormat::portrait, VideoFormat::square},
        [&](VideoFormat f) {
          return frame_size(f).width == width && frame_size(f).height == height;
        });
    if (!known || fps != kVideoFps) return fail(ErrorCode::internal, "bad geometry");
    // Four bytes per RGBA pixel; every later frame must be exactly this size.
    frame_bytes_ = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    return {};
  }
  Status push_frame(std::span<const std::uint8_t> rgba) override {
    if (rgba.size() != frame_bytes_) return fail(ErrorCode::internal, "a frame of another size");
    // Throws on the second frame, after the first frame's byte is kept.
    if (throws_ == Throws::in_encoder && bytes_.size() == 1) throw std::runtime_error("encoder");
    bytes_.push_back(rgba[0]);
    return {};
  }
  Result<std::vector<std::uint8_t>> finish() override {
    if (finish_time_.count() > 0) std::this_thread::sleep_for(finish_time_);
    std::vector<std::uint8_t> out = {'M', 'P', '4', ':'};
    out.insert(out.end(), bytes_.begin(), bytes_.end());
    // The output length is 4 plus the frame count plus padding, and the padding bytes are all
    // 0xAB.
    out.resize(out.size() + padding_, 0xAB);
    return out;
  }

 private:
  std::size_t padding_;
  std::size_t frame_bytes_ = 0;
  Throws throws_;
  std::chrono::milliseconds finish_time_;
  std::vector<std::uint8_t> bytes_;
};

struct FakeSetup {
  int frames = 6;
  std::size_t video_padding = 0;
  std::shared_ptr<Gate> gate;
  std::chrono::milliseconds finish_time{0};  // how long the encoder takes to finish the file
  Throws throws = Throws::nowhere;
  std::chrono::milliseconds frame_delay{};          // a slow renderer, to catch jobs mid-way
  std::shared_ptr<std::atomic<int>> cutout_runs{};  // counts the model's runs across workers
  bool frames_show_scene = false;                   // frames carry a checksum of the whole scene
};

inline core::WorkerStagesFactory fake_stages(FakeSetup setup = {}) {
  // The lambda keeps its own copy of setup, so each call builds new stages while the gate and
  // counter pointers stay shared.
  return [setup]() -> Result<core::WorkerStages> {
    core::WorkerStages stages;
    stages.cutout = std::make_unique<FakeCutout>(setup.gate, setup.cutout_runs);
    stages.composer = std::make_unique<FakeComposer>(setup.frames, setup.throws, setup.frame_delay,
                                                     setup.frames_show_scene);
    stages.audio = std::make_unique<FakeAudio>(setup.throws);
    // The silhouette is transparent black with the mask as its alpha channel.
    stages.silhouette = [](const RgbaImage& photo, const Mask& mask) {
      RgbaImage out{photo.width, photo.height, std::vector<std::uint8_t>(photo.pixels.size(), 0)};
      for (std::size_t i = 0; i < mask.alpha.size(); ++i) out.pixels[i * 4 + 3] = mask.alpha[i];
      return out;
    };
    stages.make_encoder = [padding = setup.video_padding, throws = setup.throws,
                           finish = setup.finish_time] {
      return std::make_unique<FakeEncoder>(padding, throws, finish);
    };
    return stages;
  };
}

// An RGBA picture: white background with a coloured square in the middle (or all white).
inline RgbaImage test_picture(int width, int height, bool with_subject = true,
                              std::uint8_t alpha = 255) {
  // Filled with 255, so every pixel starts white and opaque before alpha is applied.
  RgbaImage image{width, height,
                  std::vector<std::uint8_t>(static_cast<std::size_t>(width * height) * 4, 255)};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      auto* p = &image.pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                               static_cast<std::size_t>(x)) *
                              4];
      // The bounds are strict: for width 64 the square spans x from 17 to 47, which is 31 columns.
      if (with_subject && x > width / 4 && x < 3 * width / 4 && y > height / 4 &&
          y < 3 * height / 4) {
        p[0] = 200, p[1] = 40, p[2] = 40;
      }
      p[3] = alpha;
    }
  }
  return image;
}

inline std::vector<std::uint8_t> encode_png(const RgbaImage& image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // The first call, with no buffer, only reports the size needed. The second writes into a buffer
  // of that size, and the resize keeps only the bytes actually written.
  png_image_write_to_memory(&png, nullptr, &size, 0, image.pixels.data(), 0, nullptr);
  std::vector<std::uint8_t> out(size);
  png_image_write_to_memory(&png, out.data(), &size, 0, image.pixels.data(), 0, nullptr);
  out.resize(size);
  // Releases the libpng resources held by the png_image.
  png_image_free(&png);
  return out;
}

}  // namespace morlix::render::testing
