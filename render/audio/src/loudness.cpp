/*
 * Measures the integrated loudness and true peak of interleaved stereo, and brings a mix to a
 * loudness target under a true-peak ceiling. integrated_loudness K-weights each channel, sums
 * power in 100 ms steps, forms overlapping 400 ms blocks, then applies an absolute and a relative
 * gate. The true-peak meter and the limiter share for_each_peak, which oversamples four times with
 * a windowed-sinc filter built once. normalise alternates gain, limiting and remeasuring for up to
 * four passes, then trims any peak left over.
 */
#include "loudness.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <limits>
#include <numbers>

#include "dsp.hpp"

namespace morlix::reveal::audio {
namespace {

// Samples are taken as interleaved pairs; frames is size/2, so an odd trailing sample is ignored.
constexpr std::size_t kChannels = 2;
constexpr int kOversample = 4;
// Four phases of 16 taps together form one 64-point prototype filter.
constexpr int kTapsPerPhase = 16;

// Interpolation filter for the true-peak meter: Hann-windowed sinc, cut at the
// original Nyquist, one phase per oversampled point.
const std::array<std::array<double, kTapsPerPhase>, kOversample>& interpolation_phases() {
  static const auto phases = [] {
    std::array<std::array<double, kTapsPerPhase>, kOversample> p{};
    constexpr int total = kTapsPerPhase * kOversample;
    for (int ph = 0; ph < kOversample; ++ph) {
      for (int k = 0; k < kTapsPerPhase; ++k) {
        // Phase ph takes every fourth point of the 64-point filter, starting at ph.
        const int n = k * kOversample + ph;
        // x is in original-sample units, centred on point 32. For example, ph 0 with k 8 gives
        // n=32 and x=0, so the sinc is 1.
        const double x = (n - total / 2.0) / kOversample;
        const double sinc =
            std::abs(x) < 1e-12 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
        // The half-point offset keeps the window's ends near zero without either end being exactly
        // zero.
        const double window = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * (n + 0.5) / total);
        p[static_cast<std::size_t>(ph)][static_cast<std::size_t>(k)] = sinc * window;
      }
    }
    return p;
  }();
  return phases;
}

// Calls visit(i, peak) with the largest absolute inter-sample value around each
// sample i of one channel.
template <class Visit>
void for_each_peak(std::span<const float> stereo, std::size_t channel, Visit&& visit) {
  const std::size_t frames = stereo.size() / kChannels;
  const auto& phases = interpolation_phases();
  auto sample = [&](std::ptrdiff_t i) -> double {
    // Reads before the start or past the end return zero, so the edges are padded with silence.
    if (i < 0 || static_cast<std::size_t>(i) >= frames) return 0.0;
    return stereo[static_cast<std::size_t>(i) * kChannels + channel];
  };
  for (std::size_t i = 0; i < frames; ++i) {
    // Starting from the sample itself means the reported peak is never below the plain sample
    // peak.
    double peak = std::abs(sample(static_cast<std::ptrdiff_t>(i)));
    for (const auto& taps : phases) {
      double acc = 0;
      for (int k = 0; k < kTapsPerPhase; ++k) {
        // Taps k=0..15 read samples i−8 through i+7.
        acc += taps[static_cast<std::size_t>(k)] *
               sample(static_cast<std::ptrdiff_t>(i) + k - kTapsPerPhase / 2);
      }
      peak = std::max(peak, std::abs(acc));
    }
    visit(i, peak);
  }
}

}  // namespace

double integrated_loudness(std::span<const float> stereo) {
  const std::size_t frames = stereo.size() / kChannels;
  // K-weighted power summed per 100 ms step; a 400 ms block is four steps.
  const std::size_t step = static_cast<std::size_t>(0.1 * kRate);
  // Integer division drops a trailing partial step. For example, 482400 frames give 100 steps.
  std::vector<double> steps(frames / step, 0.0);
  for (std::size_t ch = 0; ch < kChannels; ++ch) {
    // K-weighting at 48 kHz: the standard's shelf and high-pass stages.
    Biquad shelf(1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241,
                 0.73248077421585);
    Biquad high_pass(1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621);
    for (std::size_t i = 0; i < steps.size() * step; ++i) {
      const double z = high_pass.process(shelf.process(stereo[i * kChannels + ch]));
      // Both channels add into the same step's power.
      steps[i / step] += z * z;  // both channels weigh 1.0
    }
  }
  // Under four steps (400 ms) there is not a single block to measure.
  if (steps.size() < 4) return -std::numeric_limits<double>::infinity();
  std::vector<double> blocks;
  // Blocks overlap by three steps, so 100 steps yield 97 blocks.
  for (std::size_t b = 0; b + 4 <= steps.size(); ++b) {
    // Dividing by 4·step frames gives the mean power of the block, summed over the channels.
    blocks.push_back((steps[b] + steps[b + 1] + steps[b + 2] + steps[b + 3]) /
                     static_cast<double>(4 * step));
  }
  auto loudness = [](double mean_power) { return -0.691 + 10 * std::log10(mean_power); };
  auto gated_mean = [&](double threshold_lufs) {
    double sum = 0;
    std::size_t n = 0;
    for (double p : blocks) {
      // p > 0 keeps log10 away from zero.
      if (p > 0 && loudness(p) > threshold_lufs) {
        sum += p;
        ++n;
      }
    }
    return n == 0 ? 0.0 : sum / static_cast<double>(n);
  };
  const double absolute = gated_mean(-70.0);
  if (absolute <= 0) return -std::numeric_limits<double>::infinity();
  // The relative gate sits 10 LU below the absolute-gated loudness. For example, if that reads −20
  // LUFS, only blocks above −30 LUFS count toward the result.
  const double relative = gated_mean(loudness(absolute) - 10.0);
  if (relative <= 0) return -std::numeric_limits<double>::infinity();
  return loudness(relative);
}

double true_peak_db(std::span<const float> stereo) {
  double peak = 0;
  for (std::size_t ch = 0; ch < kChannels; ++ch) {
    for_each_peak(stereo, ch, [&](std::size_t, double p) { peak = std::max(peak, p); });
  }
  // For example, a peak of 0.5 reads −6.02 dBTP. Silence reads −infinity.
  return peak > 0 ? 20 * std::log10(peak) : -std::numeric_limits<double>::infinity();
}

namespace {

// Look-ahead limiter: gain falls smoothly before each over-ceiling peak and
// recovers over the release time.
void limit(std::vector<float>& stereo, double ceiling) {
  const std::size_t frames = stereo.size() / kChannels;
  std::vector<double> need(frames, 1.0);
  for (std::size_t ch = 0; ch < kChannels; ++ch) {
    for_each_peak(stereo, ch, [&](std::size_t i, double p) {
      // need is the smallest gain either channel asks for, so both channels get the same gain and
      // the stereo image stays put.
      if (p > ceiling) need[i] = std::min(need[i], ceiling / p);
    });
  }
  // 144 frames at 48 kHz.
  const std::size_t look = static_cast<std::size_t>(0.003 * kRate);
  // Sliding minimum over the look-ahead window, then a box average over the same
  // length: the averaged gain is still at or below what every peak needs.
  std::vector<double> held(frames, 1.0);
  std::deque<std::size_t> window;
  for (std::size_t i = 0; i < frames + look; ++i) {
    if (i < frames) {
      while (!window.empty() && need[window.back()] >= need[i]) window.pop_back();
      window.push_back(i);
    }
    while (!window.empty() && window.front() + 2 * look < i) window.pop_front();
    // The deque keeps indices in rising order of need, so its front is the window's minimum.
    // Because writes lag by look frames, held[j] is the minimum of need over j−look..j+look. The
    // loop runs look frames past the end to fill the last entries.
    if (i >= look && !window.empty()) held[i - look] = need[window.front()];
  }
  // Recover slowly after each peak.
  const double release = 1.0 / (0.08 * kRate);
  // Gain may fall at once but rises at most 1/3840 per frame: a full recovery from 0 to 1 takes 80
  // ms.
  for (std::size_t i = 1; i < frames; ++i) held[i] = std::min(held[i], held[i - 1] + release);
  std::vector<double> gain(frames, 1.0);
  double acc = 0;
  for (std::size_t i = 0; i < frames; ++i) {
    acc += held[i];
    if (i >= look) acc -= held[i - look];
    // Over the first look frames, the average divides only by the values summed so far.
    const double n = static_cast<double>(std::min(i + 1, look));
    // Each held value in the averaged span reaches forward to frame i, so each is already at or
    // below need[i]. The min with held[i] guards against rounding.
    gain[i] = std::min(acc / n, held[i]);
  }
  for (std::size_t i = 0; i < frames; ++i) {
    for (std::size_t ch = 0; ch < kChannels; ++ch) {
      stereo[i * kChannels + ch] = static_cast<float>(stereo[i * kChannels + ch] * gain[i]);
    }
  }
}

void scale(std::vector<float>& stereo, double gain) {
  for (float& s : stereo) s = static_cast<float>(s * gain);
}

}  // namespace

// Returns the final measured loudness. Silent input, or input under 400 ms, comes back unchanged
// as −infinity.
double normalise(std::vector<float>& stereo, double target_lufs, double ceiling_dbtp) {
  const double ceiling = db_to_gain(ceiling_dbtp);
  double lufs = integrated_loudness(stereo);
  if (!std::isfinite(lufs)) return lufs;
  for (int pass = 0; pass < 4; ++pass) {
    // Each pass scales by the remaining error. For example, from −22 LUFS to a −16 target it
    // applies +6 dB (×1.995).
    scale(stereo, db_to_gain(target_lufs - lufs));
    // The limiter aims 2% (about 0.18 dB) under the ceiling, leaving room for the limiter's own
    // inaccuracy.
    if (true_peak_db(stereo) > ceiling_dbtp) limit(stereo, ceiling * 0.98);
    lufs = integrated_loudness(stereo);
    if (std::abs(lufs - target_lufs) < 0.1) break;
  }
  // Whatever the last pass left, the ceiling holds.
  const double peak = true_peak_db(stereo);
  // The extra 0.05 dB margin can leave the returned loudness slightly below the target.
  if (peak > ceiling_dbtp) scale(stereo, db_to_gain(ceiling_dbtp - peak - 0.05));
  return integrated_loudness(stereo);
}

}  // namespace morlix::reveal::audio
