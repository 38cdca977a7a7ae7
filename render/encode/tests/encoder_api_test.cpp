// Misuse of the encoder is an error value, and no temporary file outlives the encoder.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>

#include "morlix/render/stages.hpp"
#include "mp4_probe.hpp"

namespace morlix::render {
namespace {

using testing::ScratchDir;

// Both sides are even, while the bad-open cases below expect a width of 63 to be refused.
constexpr int kW = 64;
constexpr int kH = 48;

// Builds an all-zero track of seconds * rate frames, each with `channels` interleaved samples; for
// example, silence(1, 100, 2) holds 200 samples. The cast drops any fraction of a frame.
AudioTrack silence(double seconds, int rate = kAudioSampleRate, int channels = 2) {
  AudioTrack track;
  track.sample_rate = rate;
  track.channels = channels;
  track.samples.assign(
      static_cast<std::size_t>(seconds * rate) * static_cast<std::size_t>(channels), 0.0f);
  return track;
}

// One RGBA frame at four bytes a pixel, every byte 128; the default 64 x 48 gives 12288 bytes, the
// size the wrong-size test treats as correct.
std::vector<std::uint8_t> grey_frame(int w = kW, int h = kH) {
  return std::vector<std::uint8_t>(static_cast<std::size_t>(w * h * 4), 128);
}

// Points the encoder's temporary files at a private folder for the test's duration.
class EncoderApi : public ::testing::Test {
 protected:
  // TMPDIR is pointed at the scratch folder only after ScratchDir is built, so the folder itself
  // sits in the previous temporary folder while the encoder's files land inside it, where
  // temp_files() counts them.
  void SetUp() override {
    const char* old = std::getenv("TMPDIR");
    saved_ = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
    scratch_ = std::make_unique<ScratchDir>();
    setenv("TMPDIR", scratch_->path().c_str(), 1);
  }
  // TMPDIR is restored or unset; scratch_ goes later with the fixture, taking anything left in it.
  void TearDown() override {
    if (saved_) {
      setenv("TMPDIR", saved_->c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }
  std::size_t temp_files() const { return scratch_->entries(); }

  std::unique_ptr<ScratchDir> scratch_;
  std::optional<std::string> saved_;
};

// Pushing or finishing before open, opening twice, and pushing or finishing after finish must each
// return an error without spoiling the one good encode in between; afterwards no temporary file
// remains.
TEST_F(EncoderApi, CallsOutOfOrderAreErrors) {
  auto encoder = make_ffmpeg_encoder({});
  const auto frame = grey_frame();
  EXPECT_FALSE(encoder->push_frame(frame).has_value());
  EXPECT_FALSE(encoder->finish().has_value());
  ASSERT_TRUE(encoder->open(kW, kH, 30, silence(1)).has_value());
  EXPECT_FALSE(encoder->open(kW, kH, 30, silence(1)).has_value()) << "opened twice";
  ASSERT_TRUE(encoder->push_frame(frame).has_value());
  ASSERT_TRUE(encoder->finish().has_value());
  EXPECT_FALSE(encoder->push_frame(frame).has_value()) << "after finish";
  EXPECT_FALSE(encoder->finish().has_value()) << "finished twice";
  EXPECT_EQ(temp_files(), 0u);
}

struct BadOpen {
  const char* what;
  EncoderOptions options;
  int width;
  int height;
  int fps;
  AudioTrack audio;
};

class EncoderApiBadOpen : public EncoderApi, public ::testing::WithParamInterface<BadOpen> {};

// Each case must fail in open() with a non-empty detail and a code that maps to HTTP 500, leave no
// file behind, and leave the encoder refusing frames.
TEST_P(EncoderApiBadOpen, FailsWithADetailAndLeavesNoFile) {
  const BadOpen& c = GetParam();
  auto encoder = make_ffmpeg_encoder(c.options);
  const auto opened = encoder->open(c.width, c.height, c.fps, c.audio);
  ASSERT_FALSE(opened.has_value()) << c.what;
  EXPECT_EQ(http_status(opened.error().code), 500);
  EXPECT_FALSE(opened.error().detail.empty());
  EXPECT_EQ(temp_files(), 0u) << c.what;
  EXPECT_FALSE(encoder->push_frame(grey_frame()).has_value()) << c.what;
}

// silence(0.5) gives an even number of stereo samples; one more makes the count odd, so it no
// longer divides by two channels.
AudioTrack ragged() {
  AudioTrack t = silence(0.5);
  t.samples.push_back(0.0f);  // half a stereo sample
  return t;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EncoderApiBadOpen,
    ::testing::Values(BadOpen{"odd width", {}, 63, 48, 30, silence(1)},
                      BadOpen{"zero height", {}, 64, 0, 30, silence(1)},
                      BadOpen{"zero frame rate", {}, 64, 48, 0, silence(1)},
                      BadOpen{"three channels", {}, 64, 48, 30, silence(1, 48000, 3)},
                      BadOpen{"absurd sample rate", {}, 64, 48, 30, silence(1, 100, 2)},
                      BadOpen{"samples not a whole number of frames", {}, 64, 48, 30, ragged()},
                      BadOpen{"unknown preset", {.preset = "warp-speed"}, 64, 48, 30, silence(1)},
                      BadOpen{"unknown tune", {.tune = "cartoons"}, 64, 48, 30, silence(1)}));

TEST_F(EncoderApi, AFrameOfTheWrongSizeIsRefused) {
  auto encoder = make_ffmpeg_encoder({});
  ASSERT_TRUE(encoder->open(kW, kH, 30, silence(1)).has_value());
  // An empty frame, one byte short, and one pixel (four bytes) over the 12288-byte frame must all
  // be refused.
  for (std::size_t size : {std::size_t{0}, grey_frame().size() - 1, grey_frame().size() + 4}) {
    const std::vector<std::uint8_t> frame(size, 0);
    EXPECT_FALSE(encoder->push_frame(frame).has_value()) << size;
  }
}

// Each ending runs in its own block, so the encoder is destroyed before the count: one file must
// exist while it is open and none after, whether it finished, failed to finish with no frames, or
// was dropped.
TEST_F(EncoderApi, TheTemporaryFileGoesWhateverHappens) {
  const std::vector<std::pair<const char*, std::function<void(VideoEncoder&)>>> endings = {
      {"finished",
       [](VideoEncoder& e) {
         ASSERT_TRUE(e.push_frame(grey_frame()).has_value());
         ASSERT_TRUE(e.finish().has_value());
       }},
      {"finished without frames", [](VideoEncoder& e) { ASSERT_FALSE(e.finish().has_value()); }},
      {"abandoned mid-way",
       [](VideoEncoder& e) { ASSERT_TRUE(e.push_frame(grey_frame()).has_value()); }},
      {"abandoned at once", [](VideoEncoder&) {}},
  };
  for (const auto& [what, ending] : endings) {
    {
      auto encoder = make_ffmpeg_encoder({});
      ASSERT_TRUE(encoder->open(kW, kH, 30, silence(1)).has_value()) << what;
      EXPECT_EQ(temp_files(), 1u) << what << ": the encoder writes through a temporary file";
      // A failed ASSERT inside a lambda returns only from that lambda, so the folder is still
      // checked for that ending.
      ending(*encoder);
    }
    EXPECT_EQ(temp_files(), 0u) << what;
  }
}

}  // namespace
}  // namespace morlix::render
