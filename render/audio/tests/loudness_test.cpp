#include "loudness.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "dsp.hpp"

namespace morlix::reveal::audio {
namespace {

// Interleaved stereo sine; `right` scales the right channel (0 for left only).
std::vector<float> sine(double freq, double peak_db, double seconds, double right = 1.0,
                        double phase = 0) {
  const auto n = static_cast<std::size_t>(seconds * kRate);
  std::vector<float> s(n * 2);
  const double a = std::pow(10.0, peak_db / 20);
  for (std::size_t i = 0; i < n; ++i) {
    const double v =
        a * std::sin(2 * std::numbers::pi * freq * static_cast<double>(i) / kRate + phase);
    s[i * 2] = static_cast<float>(v);
    s[i * 2 + 1] = static_cast<float>(v * right);
  }
  return s;
}

struct LoudnessCase {
  const char* label;
  std::vector<float> signal;
  double lufs;
};

class IntegratedLoudnessTest : public ::testing::TestWithParam<LoudnessCase> {};

TEST_P(IntegratedLoudnessTest, MatchesTheReferenceLevel) {
  EXPECT_NEAR(integrated_loudness(GetParam().signal), GetParam().lufs, 0.1);
}

std::vector<float> loud_then_quiet() {
  std::vector<float> s = sine(1000, -20, 3);
  const std::vector<float> quiet = sine(1000, -60, 3);
  s.insert(s.end(), quiet.begin(), quiet.end());
  return s;
}

// A 1 kHz stereo sine reads its peak level in LUFS; one channel alone 3 dB less;
// the relative gate keeps a long quiet stretch from dragging the figure down to
// about -23 (ffmpeg's ebur128 reads -20.2 for the same signal: blocks straddling
// the change still count).
INSTANTIATE_TEST_SUITE_P(
    Signals, IntegratedLoudnessTest,
    ::testing::Values(LoudnessCase{"stereo_minus_20", sine(1000, -20, 3), -20.0},
                      LoudnessCase{"stereo_minus_6", sine(1000, -6, 2), -6.0},
                      LoudnessCase{"left_only_minus_20", sine(1000, -20, 3, 0.0), -23.01},
                      LoudnessCase{"quiet_tail_gated_out", loud_then_quiet(), -20.2}),
    [](const auto& p) { return std::string(p.param.label); });

TEST(IntegratedLoudness, SilenceAndTooShortAreMinusInfinity) {
  EXPECT_TRUE(std::isinf(integrated_loudness(std::vector<float>(96000, 0.0f))));
  EXPECT_TRUE(std::isinf(integrated_loudness(sine(1000, -10, 0.2))));
}

TEST(IntegratedLoudness, LowFrequenciesWeighLess) {
  EXPECT_LT(integrated_loudness(sine(40, -20, 3)), integrated_loudness(sine(1000, -20, 3)) - 1.0);
}

TEST(TruePeak, FindsThePeakBetweenSamples) {
  // A quarter-rate sine at 45 degrees: every sample sits at 0.707 of the true peak.
  const std::vector<float> s = sine(12000, 0, 1, 1.0, std::numbers::pi / 4);
  float sample_peak = 0;
  for (float v : s) sample_peak = std::max(sample_peak, std::abs(v));
  EXPECT_NEAR(20 * std::log10(sample_peak), -3.01, 0.05);
  EXPECT_NEAR(true_peak_db(s), 0.0, 0.3);
}

struct NormaliseCase {
  const char* label;
  std::vector<float> signal;
};

class NormaliseTest : public ::testing::TestWithParam<NormaliseCase> {};

TEST_P(NormaliseTest, ReachesTheTargetUnderTheCeiling) {
  std::vector<float> s = GetParam().signal;
  const double reached = normalise(s, -16.0, -1.5);
  EXPECT_NEAR(reached, -16.0, 0.3);
  EXPECT_NEAR(integrated_loudness(s), reached, 1e-6);
  EXPECT_LE(true_peak_db(s), -1.5 + 0.01);
}

// Clicks over a quiet tone: reaching -16 LUFS needs the limiter, not just gain.
std::vector<float> clicks_over_tone() {
  std::vector<float> s = sine(220, -30, 4);
  for (std::size_t i = 0; i < s.size(); i += 9600) s[i] = s[i + 1] = 0.9f;
  return s;
}

std::vector<float> noise_burst() {
  Noise n(42);
  std::vector<float> s(static_cast<std::size_t>(kRate) * 3 * 2);
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<float>(n.next() * 0.05);
  return s;
}

INSTANTIATE_TEST_SUITE_P(Signals, NormaliseTest,
                         ::testing::Values(NormaliseCase{"quiet_tone", sine(440, -40, 3)},
                                           NormaliseCase{"hot_tone", sine(440, -0.5, 3)},
                                           NormaliseCase{"clicks", clicks_over_tone()},
                                           NormaliseCase{"noise", noise_burst()}),
                         [](const auto& p) { return std::string(p.param.label); });

TEST(Normalise, LeavesSilenceAlone) {
  std::vector<float> s(96000, 0.0f);
  EXPECT_TRUE(std::isinf(normalise(s, -16, -1.5)));
  EXPECT_EQ(s[100], 0.0f);
}

}  // namespace
}  // namespace morlix::reveal::audio
