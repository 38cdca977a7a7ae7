#pragma once
// Small signal-processing parts for the music bed, the effects and the voice.
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace morlix::reveal::audio {

inline constexpr double kRate = 48000.0;
inline constexpr double kTwoPi = 2 * std::numbers::pi;

// RBJ cookbook biquad, direct form I in double precision.
class Biquad {
 public:
  static Biquad low_pass(double freq, double q);
  static Biquad high_pass(double freq, double q);
  static Biquad band_pass(double freq, double q);
  static Biquad peak(double freq, double q, double gain_db);
  static Biquad high_shelf(double freq, double gain_db);
  Biquad() = default;
  Biquad(double b0, double b1, double b2, double a1, double a2)
      : b0_(b0), b1_(b1), b2_(b2), a1_(a1), a2_(a2) {}

  double process(double x) {
    const double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
    x2_ = x1_, x1_ = x, y2_ = y1_, y1_ = y;
    return y;
  }
  void run(std::vector<float>& mono) {
    for (float& s : mono) s = static_cast<float>(process(s));
  }

 private:
  double b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
  double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

// Deterministic white noise in [-1, 1]: the same job always sounds the same.
class Noise {
 public:
  explicit Noise(std::uint64_t seed) : state_(seed | 1) {}
  double next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return static_cast<double>(state_ >> 11) / static_cast<double>(1ULL << 52) - 1.0;
  }

 private:
  std::uint64_t state_;
};

// A small room: parallel combs into series all-passes, one set per ear with
// slightly different lengths so the tail is wide.
std::vector<float> small_room(const std::vector<float>& mono, int channel, double decay);

// Band-limited sawtooth by adding harmonics up to `max_hz`.
double additive_saw(double phase_cycles, double freq, double max_hz);

inline std::size_t to_index(double seconds) {
  return seconds <= 0 ? 0 : static_cast<std::size_t>(std::lround(seconds * kRate));
}

inline double db_to_gain(double db) { return std::pow(10.0, db / 20.0); }

}  // namespace morlix::reveal::audio
