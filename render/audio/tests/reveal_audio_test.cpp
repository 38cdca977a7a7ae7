#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "announced_line.hpp"
#include "announcer.hpp"
#include "dsp.hpp"
#include "ffmpeg_loudness.hpp"
#include "morlix/render/stages.hpp"
#include "morlix/reveal/timeline.hpp"
#include "reveal_mix.hpp"
#include "voice_runs.hpp"
#include "wav_file.hpp"

namespace morlix::reveal::audio {
namespace {

render::Scene named(const std::string& name) {
  render::Scene s;
  s.name = name;
  return s;
}

class LoudnessOnDiskTest : public ::testing::TestWithParam<std::string> {};

TEST_P(LoudnessOnDiskTest, FfmpegMeasuresTheTargetLoudnessAndPeak) {
  auto mixed = mix_reveal(named(GetParam()), kDuration, "");
  ASSERT_TRUE(mixed.has_value()) << mixed.error().detail;
  const std::string wav = (std::filesystem::temp_directory_path() /
                           ("reveal_loudness_" + std::to_string(::getpid()) + ".wav"))
                              .string();
  ASSERT_TRUE(write_wav(wav, mixed->mix, render::kAudioSampleRate, 2));
  const auto measured = measure_with_ffmpeg(wav);
  std::filesystem::remove(wav);
  ASSERT_TRUE(measured.has_value()) << "ffmpeg gave no ebur128 summary";
  EXPECT_NEAR(measured->integrated, -16.0, 1.0);
  EXPECT_LE(measured->true_peak, -1.0);
  // Our own meter agrees with ffmpeg's.
  EXPECT_NEAR(mixed->loudness, measured->integrated, 0.3);
}

INSTANTIATE_TEST_SUITE_P(Names, LoudnessOnDiskTest,
                         ::testing::Values(std::string("ALEX"), std::string(""),
                                           std::string("\xc5\x9e\x45YMA \xc4\xb0\xc4\x9e\x44IR"),
                                           std::string("MARIA DEL CARMEN SANTOS OLIVER")));

double band_energy(const std::vector<float>& stereo, double from, double to) {
  // Speech band, 300 Hz to 3.4 kHz.
  Biquad hp = Biquad::high_pass(300, 0.7), lp = Biquad::low_pass(3400, 0.7);
  const std::size_t a = to_index(from), b = std::min(to_index(to), stereo.size() / 2);
  double e = 0;
  for (std::size_t f = 0; f < stereo.size() / 2; ++f) {
    const double v = lp.process(hp.process(0.5 * (stereo[f * 2] + stereo[f * 2 + 1])));
    if (f >= a && f < b) e += v * v;
  }
  return e;
}

// First 2 ms block after `from` whose level passes a tenth of the loudest block in the window.
double measured_onset(const std::vector<float>& stereo, double from, double to) {
  const std::size_t block = to_index(0.002);
  std::vector<double> level;
  for (std::size_t f = to_index(from); f + block <= to_index(to); f += block) {
    double m = 0;
    for (std::size_t k = f; k < f + block; ++k)
      m = std::max(m, static_cast<double>(std::abs(stereo[k * 2])));
    level.push_back(m);
  }
  const double loudest = *std::max_element(level.begin(), level.end());
  for (std::size_t i = 0; i < level.size(); ++i) {
    if (level[i] >= loudest * 0.1) return from + static_cast<double>(i * block) / kRate;
  }
  return -1;
}

class VoiceTimingTest : public ::testing::TestWithParam<std::string> {};

TEST_P(VoiceTimingTest, TheAnswerStartsOnTheFlashAndCarriesSpeech) {
  auto mixed = mix_reveal(named(GetParam()), kDuration, "");
  ASSERT_TRUE(mixed.has_value()) << mixed.error().detail;
  const double frame = 1.0 / render::kVideoFps;
  const double onset = measured_onset(mixed->voice, kReveal - 0.5, kReveal + 1.5);
  EXPECT_NEAR(onset, kReveal, frame);
  EXPECT_NEAR(measured_onset(mixed->voice, 0.0, kQuestionVoice + 1.5), kQuestionVoice, frame);

  // Speech fills the reveal: the voice holds a large share of the mix's speech band
  // in the second after the flash, and is silent just before it.
  const double voice_after = band_energy(mixed->voice, kReveal, kReveal + 1.0);
  const double mix_after = band_energy(mixed->mix, kReveal, kReveal + 1.0);
  EXPECT_GT(voice_after, 0.3 * mix_after);
  EXPECT_GT(mix_after, 0.0);
  EXPECT_LT(band_energy(mixed->voice, kReveal - 0.4, kReveal - 0.05), 0.01 * voice_after);
}

INSTANTIATE_TEST_SUITE_P(Names, VoiceTimingTest,
                         ::testing::Values(std::string("ALEX"), std::string("  "),
                                           std::string("\xc3\x87\x41\xc4\x9eLA")));

struct LongNameCase {
  std::string name;
  render::Language lang;
};

void PrintTo(const LongNameCase& c, std::ostream* os) { *os << "'" << c.name << "'"; }

class LongNameTimingTest : public ::testing::TestWithParam<LongNameCase> {};

// The longest names the service takes are spoken whole, faster, between the flash and
// the fade; a short name keeps its unhurried pace.
TEST_P(LongNameTimingTest, TheAnswerEndsBeforeTheFade) {
  ASSERT_EQ(decode_utf8(GetParam().name).size(), 60u);
  render::Scene scene = named(GetParam().name);
  scene.lang = GetParam().lang;
  auto mixed = mix_reveal(scene, kDuration, "");
  ASSERT_TRUE(mixed.has_value()) << mixed.error().detail;
  std::vector<float> left(mixed->voice.size() / 2);
  for (std::size_t i = 0; i < left.size(); ++i) left[i] = mixed->voice[i * 2];
  const double end = static_cast<double>(voice_end(left)) / kRate;
  EXPECT_LT(end, kFadeOutStart);
  EXPECT_GT(end, kReveal + 1.0);  // the whole name is there, not only the prefix
  EXPECT_NEAR(measured_onset(mixed->voice, kReveal - 0.5, kReveal + 1.5), kReveal,
              1.0 / render::kVideoFps);
}

INSTANTIATE_TEST_SUITE_P(
    Names, LongNameTimingTest,
    ::testing::Values(
        LongNameCase{"MARIA DEL CARMEN SANTOS OLIVER DE LA FUENTE Y GARCIA LOPEZ X",
                     render::Language::en},
        LongNameCase{"\xc3\x87\xc4\xb0\xc4\x9e\x44\x45M \xc5\x9e\xc3\x9cKR\xc3\x9cYE "
                     "\xc3\x96ZT\xc3\x9cRKO\xc4\x9eLU KARAMANLIO\xc4\x9eULLARI "
                     "B\xc3\x9cY\xc3\x9cKKE\xc3\x87\x45\x43\xc4\xb0O\xc4\x9eLUN",
                     render::Language::tr},
        LongNameCase{"H\xc3\xa9l\xc3\xa8ne-Fran\xc3\xa7oise de la Roche-Beaumont "
                     "\xc5\x92illet Ma\xc3\xaftre Ren\xc3\xa9 Zo\xc3\xa9",
                     render::Language::fr},
        // Each script in its own voice, with a pause between runs.
        LongNameCase{
            "\xe6\x9d\x8e \xd9\x85\xd8\xad\xd9\x85\xd8\xaf ALI \xd0\x98\xd0\xb2\xd0\xb0\xd0\xbd "
            "\xce\x93\xce\xb9\xcf\x8e\xcf\x81\xce\xb3\xce\xbf\xcf\x82 \xe7\x8e\x8b\xe8\x8a\xb3 "
            "Nguy\xe1\xbb\x85n \xe3\x81\x95\xe3\x81\x8f\xe3\x82\x89 "
            "\xe0\xa4\xb0\xe0\xa4\xbe\xe0\xa4\x9c "
            "\xeb\xaf\xbc\xec\x88\x98 \xe0\xb8\xaa\xe0\xb8\xa1\xe0\xb8\x8a\xe0\xb8\xb2\xe0\xb8\xa2 "
            "\xd7\x93\xd7\x95\xd7\x93 \xe1\x83\x92\xe1\x83\x98\xe1\x83\x9d\xe1\x83\xa0\xe1\x83\x92",
            render::Language::en},
        LongNameCase{"\xd9\x85\xd8\xad\xd9\x85\xd8\xaf \xd8\xa8\xd9\x86 "
                     "\xd8\xb3\xd9\x84\xd9\x85\xd8\xa7\xd9\x86 "
                     "\xd8\xb9\xd8\xa8\xd8\xaf\xd8\xa7\xd9\x84\xd8\xb9\xd8\xb2\xd9\x8a\xd8\xb2 "
                     "\xd8\xa2\xd9\x84 "
                     "\xd8\xb3\xd8\xb9\xd9\x88\xd8\xaf \xd8\xa7\xd8\xa8\xd9\x88 "
                     "\xd8\xb9\xd8\xa8\xd8\xaf\xd8\xa7\xd9\x84\xd9\x84\xd9\x87 "
                     "\xd8\xa7\xd9\x84\xd8\xad\xd8\xb3\xd9\x8a\xd9\x86\xd9\x8a "
                     "\xd8\xa7\xd9\x84\xd9\x82\xd8\xb1\xd8\xb4\xd9\x8a \xd8\xa7",
                     render::Language::fr},
        // Each U+FDFA stands for a four-word blessing: too long at any pace, so it stops in time.
        LongNameCase{[] {
                       std::string s;
                       for (int i = 0; i < 60; ++i) s += "\xef\xb7\xba";
                       return s;
                     }(),
                     render::Language::en},
        // Digits are read as one enormous number, the longest speech 60 characters make.
        LongNameCase{"123456789012345678901234567890123456789012345678901234567890",
                     render::Language::en}));

TEST(RevealAudio, AShortNameIsNotHurried) {
  auto mixed = mix_reveal(named("ALEX"), kDuration, "");
  ASSERT_TRUE(mixed.has_value());
  std::vector<float> left(mixed->voice.size() / 2);
  for (std::size_t i = 0; i < left.size(); ++i) left[i] = mixed->voice[i * 2];
  // "It's Alex!" at its own pace takes most of a second, not a rushed quarter.
  EXPECT_GT(static_cast<double>(voice_end(left)) / kRate - kReveal, 0.6);
}

// A short name in other scripts is read by their voices at the answer's own pace, not hurried
// as a string of character names once was.
TEST(RevealAudio, ANameInOtherScriptsIsNotHurried) {
  const std::string name = "\xe6\x9d\x8e \xd9\x85\xd8\xad\xd9\x85\xd8\xaf ALI";  // 李 محمد ALI
  auto mixed = mix_reveal(named(name), kDuration, "");
  ASSERT_TRUE(mixed.has_value()) << mixed.error().detail;
  std::vector<float> left(mixed->voice.size() / 2);
  for (std::size_t i = 0; i < left.size(); ++i) left[i] = mixed->voice[i * 2];
  const double end = static_cast<double>(voice_end(left)) / kRate;
  const auto runs = answer_runs(name, render::Language::en);
  auto alone = speak(runs, Delivery{140, 58, 95}, "");
  ASSERT_TRUE(alone.has_value());
  const double own_pace = static_cast<double>(voice_end(*alone) - voice_onset(*alone)) / kRate;
  EXPECT_NEAR(end - kReveal, own_pace, 0.1);
  EXPECT_LT(end, kFadeOutStart - 0.5);
}

TEST(RevealAudio, TheFactoryGivesStereo48kOfTheAskedLength) {
  auto synth = render::make_reveal_audio(render::AssetPaths{});
  auto track = synth->synthesize(named("ALEX"), kDuration);
  ASSERT_TRUE(track.has_value()) << track.error().detail;
  EXPECT_EQ(track->sample_rate, 48000);
  EXPECT_EQ(track->channels, 2);
  EXPECT_EQ(track->samples.size(), static_cast<std::size_t>(kDuration * 48000) * 2);
  for (float s : track->samples) ASSERT_LE(std::abs(s), 1.0f);
}

// The speech engine is shared by every worker. Its output varies a little from call
// to call, so compare what matters: each track made side by side keeps its loudness,
// its voice on the flash and a voice as long as one made alone (no torn or mixed speech).
TEST(RevealAudio, ParallelSynthesesStayWhole) {
  auto reference = mix_reveal(named("ALEX"), kDuration, "");
  ASSERT_TRUE(reference.has_value());
  auto voiced = [](const std::vector<float>& voice) {
    std::size_t n = 0;
    for (std::size_t f = to_index(kReveal); f < voice.size() / 2; ++f)
      n += std::abs(voice[f * 2]) > 0.02f ? 1u : 0u;
    return static_cast<double>(n);
  };
  const double reference_voiced = voiced(reference->voice);
  std::vector<std::optional<RevealMix>> mixes(3);
  std::vector<std::thread> workers;
  for (auto& m : mixes) {
    workers.emplace_back([&m] {
      auto r = mix_reveal(named("ALEX"), kDuration, "");
      if (r) m = std::move(*r);
    });
  }
  for (auto& w : workers) w.join();
  for (const auto& m : mixes) {
    ASSERT_TRUE(m.has_value());
    EXPECT_NEAR(m->loudness, kTargetLufs, 0.3);
    EXPECT_NEAR(measured_onset(m->voice, kReveal - 0.5, kReveal + 1.5), kReveal,
                1.0 / render::kVideoFps);
    EXPECT_NEAR(voiced(m->voice), reference_voiced, reference_voiced * 0.1);
  }
}

TEST(RevealAudio, ANonsenseLengthIsAnError) {
  auto synth = render::make_reveal_audio(render::AssetPaths{});
  for (double d : {0.0, -1.0, std::nan(""), 1e9}) {
    const auto track = synth->synthesize(named("ALEX"), d);
    ASSERT_FALSE(track.has_value()) << d;
    EXPECT_FALSE(track.error().detail.empty());
  }
}

}  // namespace
}  // namespace morlix::reveal::audio
