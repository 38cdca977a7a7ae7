/*
 * Builds filters, a small reverb and a band-limited sawtooth, all at the fixed 48 kHz rate. Each
 * biquad factory computes raw cookbook coefficients from the angle w and the bandwidth term alpha.
 * It then passes them through normalised, because the Biquad constructor takes no a0 and process()
 * assumes it is 1. small_room pads its input with silence so the tail can ring out, then runs
 * parallel damped combs into series all-passes.
 */
#include "dsp.hpp"

#include <algorithm>
#include <array>

namespace morlix::reveal::audio {
namespace {

struct Coefs {
  double b0, b1, b2, a0, a1, a2;
};

// Dividing every coefficient by a0 keeps the transfer function unchanged while making a0 equal to
// 1.
Biquad normalised(const Coefs& c) {
  return Biquad(c.b0 / c.a0, c.b1 / c.a0, c.b2 / c.a0, c.a1 / c.a0, c.a2 / c.a0);
}

}  // namespace

// At DC the b terms sum to 2(1-cw), which equals the sum of the a terms, so the gain there is
// exactly 1.
Biquad Biquad::low_pass(double freq, double q) {
  const double w = kTwoPi * freq / kRate, cw = std::cos(w), alpha = std::sin(w) / (2 * q);
  return normalised({(1 - cw) / 2, 1 - cw, (1 - cw) / 2, 1 + alpha, -2 * cw, 1 - alpha});
}

// The b terms sum to zero, so DC is blocked completely. At Nyquist both sides come to 2(1+cw),
// giving unity gain.
Biquad Biquad::high_pass(double freq, double q) {
  const double w = kTwoPi * freq / kRate, cw = std::cos(w), alpha = std::sin(w) / (2 * q);
  return normalised({(1 + cw) / 2, -(1 + cw), (1 + cw) / 2, 1 + alpha, -2 * cw, 1 - alpha});
}

// The constant-peak form: gain is 1 at freq, and 0 at DC and at Nyquist.
Biquad Biquad::band_pass(double freq, double q) {
  const double w = kTwoPi * freq / kRate, cw = std::cos(w), alpha = std::sin(w) / (2 * q);
  return normalised({alpha, 0, -alpha, 1 + alpha, -2 * cw, 1 - alpha});
}

Biquad Biquad::peak(double freq, double q, double gain_db) {
  // a is the square root of the linear gain, so the centre gain is a². For example, +4 dB gives
  // a≈1.259 and a centre gain of ≈1.585.
  const double a = std::pow(10.0, gain_db / 40), w = kTwoPi * freq / kRate, cw = std::cos(w);
  const double alpha = std::sin(w) / (2 * q);
  return normalised({1 + alpha * a, -2 * cw, 1 - alpha * a, 1 + alpha / a, -2 * cw, 1 - alpha / a});
}

Biquad Biquad::high_shelf(double freq, double gain_db) {
  const double a = std::pow(10.0, gain_db / 40), w = kTwoPi * freq / kRate, cw = std::cos(w);
  // Shelf slope fixed at 1, which reduces the cookbook's square-root term to √2.
  const double alpha = std::sin(w) / 2 * std::sqrt(2.0);
  const double sa = 2 * std::sqrt(a) * alpha;
  return normalised({a * ((a + 1) + (a - 1) * cw + sa), -2 * a * ((a - 1) + (a + 1) * cw),
                     a * ((a + 1) + (a - 1) * cw - sa), (a + 1) - (a - 1) * cw + sa,
                     2 * ((a - 1) - (a + 1) * cw), (a + 1) - (a - 1) * cw - sa});
}

std::vector<float> small_room(const std::vector<float>& mono, int channel, double decay) {
  // Delay lengths in samples at 48 kHz (a Freeverb-like set scaled for a small room).
  static constexpr std::array<int, 4> kCombs = {1116, 1188, 1277, 1356};
  static constexpr std::array<int, 2> kAllPasses = {556, 341};
  const int spread = channel == 0 ? 0 : 23;
  const std::size_t tail = static_cast<std::size_t>(kRate * 0.8);
  std::vector<double> in(mono.begin(), mono.end());
  in.resize(mono.size() + tail, 0.0);
  std::vector<double> out(in.size(), 0.0);
  for (int len : kCombs) {
    // For example, 1116 becomes 613 samples (about 12.8 ms) for channel 0, and 626 samples for the
    // other ear.
    const auto n = static_cast<std::size_t>((len + spread) * 0.55);
    std::vector<double> line(n, 0.0);
    double damp = 0;
    std::size_t pos = 0;
    for (std::size_t i = 0; i < in.size(); ++i) {
      const double y = line[pos];
      // The one-pole average has unity DC gain, so the loop gain is about decay, which must stay
      // below 1 for the comb to die away.
      damp = y * 0.6 + damp * 0.4;  // high frequencies die faster
      line[pos] = in[i] + damp * decay;
      // Dividing by the comb count keeps the four summed combs at input level.
      out[i] += y / kCombs.size();
      pos = (pos + 1) % n;
    }
  }
  for (int len : kAllPasses) {
    const auto n = static_cast<std::size_t>((len + spread) * 0.55);
    std::vector<double> line(n, 0.0);
    std::size_t pos = 0;
    for (double& s : out) {
      const double buffered = line[pos];
      line[pos] = s + buffered * 0.5;
      s = buffered - s;
      pos = (pos + 1) % n;
    }
  }
  // Output is 38400 samples (0.8 s) longer than the input.
  return {out.begin(), out.end()};
}

double additive_saw(double phase_cycles, double freq, double max_hz) {
  // For example, a 220 Hz tone with max_hz at 20000 gets 90 harmonics. freq is floored at 1 Hz so
  // the division never blows up.
  const int harmonics = std::max(1, static_cast<int>(max_hz / std::max(freq, 1.0)));
  // sin(kx) by the recurrence sin(kx) = 2cos(x)sin((k-1)x) - sin((k-2)x): one sine
  // and one cosine per sample instead of one sine per harmonic.
  const double x = kTwoPi * (phase_cycles - std::floor(phase_cycles));
  const double two_cos = 2 * std::cos(x);
  double prev = 0;           // sin(0x)
  double cur = std::sin(x);  // sin(1x)
  double s = cur;
  for (int k = 2; k <= harmonics; ++k) {
    const double next = two_cos * cur - prev;
    prev = cur;
    cur = next;
    s += cur / k;
  }
  // The sum of sin(kx)/k approaches (π−x)/2 across a cycle. Scaling by 2/π gives a ramp falling
  // from about 1 to −1, with a small overshoot at the jump.
  return s * (2 / std::numbers::pi);
}

}  // namespace morlix::reveal::audio
