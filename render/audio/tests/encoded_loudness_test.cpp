// Loudness and true peak as a viewer gets them: measured by ffmpeg on the MP4 our encoder
// writes, since the AAC codec lifts peaks above what the mix held.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "ffmpeg_loudness.hpp"
#include "morlix/render/stages.hpp"
#include "morlix/reveal/timeline.hpp"
#include "reveal_mix.hpp"

namespace morlix::reveal::audio {
namespace {

// The soundtrack encoded as the pipeline does, under a small plain picture.
std::optional<std::vector<std::uint8_t>> encode(const render::Scene& scene) {
  // Any stage that fails (synthesis, opening, a frame, finishing) yields nullopt, so the test's
  // ASSERT reports it instead of dereferencing an empty result.
  auto synth = render::make_reveal_audio(render::AssetPaths{});
  auto track = synth->synthesize(scene, kDuration);
  if (!track) return std::nullopt;
  auto encoder = render::make_ffmpeg_encoder(render::EncoderOptions{});
  constexpr int kWidth = 64, kHeight = 36;
  if (!encoder->open(kWidth, kHeight, render::kVideoFps, *track)) return std::nullopt;
  // A uniform picture, four bytes a pixel with every byte 40: 64 * 36 * 4 = 9216 bytes a frame.
  const std::vector<std::uint8_t> frame(static_cast<std::size_t>(kWidth * kHeight * 4), 40);
  // kFrameCount frames give the video its length alongside the audio track.
  for (int i = 0; i < kFrameCount; ++i) {
    if (!encoder->push_frame(frame)) return std::nullopt;
  }
  auto bytes = encoder->finish();
  if (!bytes) return std::nullopt;
  // Moving out of the optional hands over the MP4 buffer without copying it.
  return std::move(*bytes);
}

struct EncodedCase {
  std::string name;
  render::Language lang;
};

// gtest prints the name in quotes, so the empty name shows as '' in failure messages.
void PrintTo(const EncodedCase& c, std::ostream* os) { *os << "'" << c.name << "'"; }

class EncodedLoudnessTest : public ::testing::TestWithParam<EncodedCase> {};

TEST_P(EncodedLoudnessTest, TheMp4MeetsTheLoudnessTargetAndPeakCeiling) {
  render::Scene scene;
  scene.name = GetParam().name;
  scene.lang = GetParam().lang;
  const auto bytes = encode(scene);
  ASSERT_TRUE(bytes.has_value());
  // The process id in the file name keeps test processes running side by side from writing over
  // each other's file.
  const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                     ("reveal_encoded_" + std::to_string(::getpid()) + ".mp4");
  {
    // The inner scope closes the stream, flushing the MP4 to disk before ffmpeg opens it.
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes->data()),
              static_cast<std::streamsize>(bytes->size()));
  }
  const auto measured = measure_with_ffmpeg(file.string());
  // The file is removed before the asserts, so a failed measurement does not leave it behind.
  std::filesystem::remove(file);
  ASSERT_TRUE(measured.has_value()) << "ffmpeg gave no ebur128 summary";
  // Integrated loudness must land within 1 LU of the target, and the true peak at or under -1
  // dBFS; the integrated figure is printed alongside a peak failure.
  EXPECT_NEAR(measured->integrated, kTargetLufs, 1.0);
  EXPECT_LE(measured->true_peak, -1.0) << measured->integrated << " LUFS";
}

// A plain name, an empty one, two UTF-8 names with non-ASCII bytes in other languages, and a long
// multi-word name.
INSTANTIATE_TEST_SUITE_P(
    Names, EncodedLoudnessTest,
    ::testing::Values(EncodedCase{"ALEX", render::Language::en},
                      EncodedCase{"", render::Language::en},
                      EncodedCase{"\xc3\x87i\xc4\x9f\x64\x65m", render::Language::tr},
                      EncodedCase{"H\xc3\xa9l\xc3\xa8ne", render::Language::fr},
                      EncodedCase{"MARIA DEL CARMEN SANTOS OLIVER DE LA FUENTE Y GARCIA LOPEZ",
                                  render::Language::en}));

}  // namespace
}  // namespace morlix::reveal::audio
