// Full encodes read back with ffprobe and ffmpeg: what a player gets.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "morlix/render/stages.hpp"
#include "mp4_probe.hpp"

namespace morlix::render {
namespace {

using testing::ScratchDir;

// A 440 Hz sine at amplitude 0.4, with the same value written to every channel of each frame;
// tone(1.5, 48000, 2) makes 72000 frames, or 144000 samples.
AudioTrack tone(double seconds, int rate, int channels) {
  AudioTrack track;
  track.sample_rate = rate;
  track.channels = channels;
  const auto n = static_cast<std::size_t>(seconds * rate);
  for (std::size_t i = 0; i < n; ++i) {
    const auto v = static_cast<float>(
        0.4 * std::sin(2 * std::numbers::pi * 440.0 * static_cast<double>(i) / rate));
    for (int c = 0; c < channels; ++c) track.samples.push_back(v);
  }
  return track;
}

// A moving gradient, so the encoder has real motion to code.
void fill_frame(std::vector<std::uint8_t>& rgba, int w, int h, int index) {
  // Pixel (x, y) starts at byte (y * w + x) * 4. Red moves 8 levels a frame and wraps: x = 250 at
  // index 1 gives 258 & 255 = 2. Green follows the row, blue steps every 8 pixels, and alpha stays
  // opaque.
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      auto* p = &rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                       static_cast<std::size_t>(x)) *
                      4];
      p[0] = static_cast<std::uint8_t>((x + index * 8) & 255);
      p[1] = static_cast<std::uint8_t>((y * 2) & 255);
      p[2] = static_cast<std::uint8_t>((x / 8 + y / 8) & 255);
      p[3] = 255;
    }
  }
}

// Opens the encoder, pushes `frames` frames of the gradient through one reused buffer, and
// finishes. Any error becomes an exception carrying the encoder's detail, so the test fails with
// that message.
std::vector<std::uint8_t> encode(int w, int h, int fps, int frames, const AudioTrack& audio) {
  auto encoder = make_ffmpeg_encoder({});
  auto opened = encoder->open(w, h, fps, audio);
  if (!opened) throw std::runtime_error(opened.error().detail);
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w * h * 4));
  for (int i = 0; i < frames; ++i) {
    fill_frame(rgba, w, h, i);
    auto pushed = encoder->push_frame(rgba);
    if (!pushed) throw std::runtime_error(pushed.error().detail);
  }
  auto bytes = encoder->finish();
  if (!bytes) throw std::runtime_error(bytes.error().detail);
  return std::move(*bytes);
}

// Returns the first stream of the given codec_type in ffprobe's output, or nullptr when there is
// none.
const nlohmann::json* stream_of(const nlohmann::json& probed, const char* type) {
  for (const auto& s : probed["streams"]) {
    if (s["codec_type"] == type) return &s;
  }
  return nullptr;
}

// ffprobe gives durations as JSON strings, so they are parsed as text.
double seconds(const nlohmann::json& value) { return std::stod(value.get<std::string>()); }

// Encodes at the shared output constants and checks them against ffprobe's view; at the expected
// 30 fps, 45 frames last 1.5 s.
TEST(EncoderOutput, IsA1080pH264HighAndAacFileWithItsIndexFirst) {
  constexpr int kFrames = 45;  // 1.5 s
  const auto bytes = encode(kVideoWidth, kVideoHeight, kVideoFps, kFrames, tone(1.5, 48000, 2));
  ScratchDir dir;
  const auto file = dir.path() / "out.mp4";
  testing::write_file(file, bytes);
  const nlohmann::json probed = testing::probe(file);

  const auto* video = stream_of(probed, "video");
  ASSERT_NE(video, nullptr) << probed.dump();
  EXPECT_EQ((*video)["codec_name"], "h264");
  EXPECT_EQ((*video)["profile"], "High");
  EXPECT_EQ((*video)["pix_fmt"], "yuv420p");
  // Browsers and hardware decoders promise 1080p High up to level 4.1; settings that keep
  // more reference frames (slower presets) push the stream past it.
  EXPECT_LE((*video)["level"].get<int>(), 41);
  EXPECT_EQ((*video)["width"], 1920);
  EXPECT_EQ((*video)["height"], 1080);
  EXPECT_EQ((*video)["r_frame_rate"], "30/1");
  EXPECT_EQ((*video)["avg_frame_rate"], "30/1");
  // ffprobe reports the frame count as a string.
  EXPECT_EQ((*video)["nb_frames"], std::to_string(kFrames));
  EXPECT_EQ((*video)["color_space"], "bt709");

  const auto* audio = stream_of(probed, "audio");
  ASSERT_NE(audio, nullptr) << probed.dump();
  EXPECT_EQ((*audio)["codec_name"], "aac");
  EXPECT_EQ((*audio)["sample_rate"], "48000");
  EXPECT_EQ((*audio)["channels"], 2);

  // The video stream must be exact to a microsecond, while audio may be off by 0.03 s and the
  // container by 0.05 s.
  EXPECT_NEAR(seconds(probed["format"]["duration"]), 1.5, 0.05);
  EXPECT_NEAR(seconds((*video)["duration"]), 1.5, 1e-6);
  EXPECT_NEAR(seconds((*audio)["duration"]), 1.5, 0.03);

  // The order of the top-level boxes is read straight from the encoded bytes, not from ffprobe.
  const auto boxes = testing::top_level_boxes(bytes);
  const auto moov = std::find(boxes.begin(), boxes.end(), "moov");
  const auto mdat = std::find(boxes.begin(), boxes.end(), "mdat");
  ASSERT_NE(moov, boxes.end());
  ASSERT_NE(mdat, boxes.end());
  EXPECT_LT(moov - boxes.begin(), mdat - boxes.begin()) << "the index must precede the media";
}

struct AudioCase {
  const char* what;
  AudioTrack track;
};

class SoundTrack : public ::testing::TestWithParam<AudioCase> {};

// Whatever the track's length or format, the sound runs exactly as long as the picture.
TEST_P(SoundTrack, LastsAsLongAsThePicture) {
  // Every track, whatever its length, rate or channel count, and even an empty one, must come out
  // as 48 kHz stereo within 0.03 s of the 2 s picture (60 frames at 30 fps).
  const AudioCase& c = GetParam();
  const auto bytes = encode(160, 90, 30, 60, c.track);  // 2 s
  ScratchDir dir;
  const auto file = dir.path() / "out.mp4";
  testing::write_file(file, bytes);
  const nlohmann::json probed = testing::probe(file);
  const auto* audio = stream_of(probed, "audio");
  ASSERT_NE(audio, nullptr) << c.what;
  EXPECT_EQ((*audio)["sample_rate"], "48000") << c.what;
  EXPECT_EQ((*audio)["channels"], 2) << c.what;
  EXPECT_NEAR(seconds((*audio)["duration"]), 2.0, 0.03) << c.what;
  EXPECT_NEAR(seconds(probed["format"]["duration"]), 2.0, 0.05) << c.what;
}

// The 0.5 s track must be padded and the 5 s one cut, the mono 44.1 kHz one converted, and an
// empty AudioTrack must still yield an audio stream.
INSTANTIATE_TEST_SUITE_P(Tracks, SoundTrack,
                         ::testing::Values(AudioCase{"exact", tone(2.0, 48000, 2)},
                                           AudioCase{"short, padded with silence",
                                                     tone(0.5, 48000, 2)},
                                           AudioCase{"long, cut", tone(5.0, 48000, 2)},
                                           AudioCase{"mono 44.1 kHz", tone(2.0, 44100, 1)},
                                           AudioCase{"none at all", AudioTrack{}}));

struct ColourCase {
  const char* what;
  std::uint8_t r, g, b;
};

class Colour : public ::testing::TestWithParam<ColourCase> {};

// The colour matrix and range the stream is tagged with are the ones used to convert.
TEST_P(Colour, SurvivesTheRoundTrip) {
  // A 128 x 72 frame of one solid colour, with no audio, is pushed three times, and the first
  // decoded frame is read back as RGB24, which must hold 128 * 72 * 3 = 27648 bytes.
  const ColourCase& c = GetParam();
  constexpr int w = 128;
  constexpr int h = 72;
  auto encoder = make_ffmpeg_encoder({});
  ASSERT_TRUE(encoder->open(w, h, 30, AudioTrack{}).has_value());
  std::vector<std::uint8_t> rgba;
  for (int i = 0; i < w * h; ++i) rgba.insert(rgba.end(), {c.r, c.g, c.b, 255});
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(encoder->push_frame(rgba).has_value());
  const auto bytes = encoder->finish();
  ASSERT_TRUE(bytes.has_value()) << bytes.error().detail;
  ScratchDir dir;
  const auto file = dir.path() / "out.mp4";
  testing::write_file(file, *bytes);
  const auto rgb = testing::first_frame_rgb(file);
  ASSERT_EQ(rgb.size(), static_cast<std::size_t>(w * h * 3));
  // Byte offset of the centre pixel: (36 * 128 + 64) * 3 = 14016; each channel may differ from the
  // input by up to 6 levels.
  const std::size_t centre = (static_cast<std::size_t>(h / 2) * w + w / 2) * 3;
  EXPECT_NEAR(rgb[centre + 0], c.r, 6) << c.what;
  EXPECT_NEAR(rgb[centre + 1], c.g, 6) << c.what;
  EXPECT_NEAR(rgb[centre + 2], c.b, 6) << c.what;
}

// Black and white probe both ends of the 0 to 255 range.
INSTANTIATE_TEST_SUITE_P(Colours, Colour,
                         ::testing::Values(ColourCase{"black", 0, 0, 0},
                                           ColourCase{"white", 255, 255, 255},
                                           ColourCase{"red", 238, 21, 21},
                                           ColourCase{"yellow", 255, 203, 5},
                                           ColourCase{"blue", 42, 117, 187}));

}  // namespace
}  // namespace morlix::render
