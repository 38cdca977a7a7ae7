#include "music.hpp"

#include <algorithm>
#include <cmath>

#include "dsp.hpp"
#include "morlix/reveal/timeline.hpp"

namespace morlix::reveal::audio {
namespace {

constexpr double kBeat = 0.25;  // an eighth at 120 bpm

double note(double semitones_from_c4) { return 261.63 * std::pow(2.0, semitones_from_c4 / 12.0); }

struct Stereo {
  std::vector<float>& buf;
  void add(std::size_t frame, double left, double right) {
    if (frame * 2 + 1 >= buf.size()) return;
    buf[frame * 2] += static_cast<float>(left);
    buf[frame * 2 + 1] += static_cast<float>(right);
  }
};

// A brass-like voice: band-limited saw with a swelling brightness and a touch of vibrato.
void brass(Stereo out, double start, double length, double freq, double gain, double pan) {
  const std::size_t s0 = to_index(start);
  const std::size_t n = to_index(length + 0.25);
  Biquad tone = Biquad::low_pass(std::min(freq * 6, 12000.0), 0.8);
  double phase = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double attack = std::min(1.0, t / 0.025);
    const double release = t < length ? 1.0 : std::exp(-(t - length) / 0.07);
    const double env = attack * release * (0.75 + 0.25 * std::exp(-t / 0.15));
    const double vibrato = 1 + 0.004 * std::sin(kTwoPi * 5.5 * t) * std::min(1.0, t / 0.2);
    phase += freq * vibrato / kRate;
    const double v = tone.process(additive_saw(phase, freq, 9000)) * env * gain;
    out.add(s0 + i, v * (1 - pan), v * (1 + pan));
  }
}

// A soft pad chord: detuned triangles, slow swell.
void pad(Stereo out, double start, double length, const std::vector<double>& freqs, double gain) {
  const std::size_t s0 = to_index(start);
  const std::size_t n = to_index(length);
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double env = std::min(1.0, t / 0.3) * std::min(1.0, (length - t) / 0.4);
    double l = 0, r = 0;
    for (double f : freqs) {
      const double a = std::asin(std::sin(kTwoPi * f * 0.998 * t)) * (2 / std::numbers::pi);
      const double b = std::asin(std::sin(kTwoPi * f * 1.002 * t)) * (2 / std::numbers::pi);
      l += a, r += b;
    }
    out.add(s0 + i, l * env * gain, r * env * gain);
  }
}

// A plucked synth bass note.
void bass(Stereo out, double start, double length, double freq, double gain) {
  const std::size_t s0 = to_index(start);
  const std::size_t n = to_index(length);
  Biquad lp = Biquad::low_pass(freq * 5, 1.2);
  double phase = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRate;
    phase += freq / kRate;
    const double env = std::min(1.0, t / 0.004) * std::exp(-t / 0.16);
    const double v = lp.process(additive_saw(phase, freq, 3000)) * env * gain;
    out.add(s0 + i, v, v);
  }
}

// Kick: a sine falling from a thump to a boom.
void kick(Stereo out, double start, double gain, double length = 0.45) {
  const std::size_t s0 = to_index(start);
  double phase = 0;
  for (std::size_t i = 0; i < to_index(length); ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double f = 45 + 110 * std::exp(-t / 0.04);
    phase += f / kRate;
    const double v = std::sin(kTwoPi * phase) * std::exp(-t / (length * 0.45)) * gain;
    out.add(s0 + i, v, v);
  }
}

// Snare: a short noise burst with a body tone.
void snare(Stereo out, double start, double gain, Noise& noise) {
  const std::size_t s0 = to_index(start);
  Biquad bp = Biquad::band_pass(2500, 0.6);
  for (std::size_t i = 0; i < to_index(0.12); ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double body = std::sin(kTwoPi * 190 * t) * std::exp(-t / 0.03) * 0.5;
    const double v = (bp.process(noise.next()) * 1.6 + body) * std::exp(-t / 0.045) * gain;
    out.add(s0 + i, v * 0.9, v);
  }
}

// Crash cymbal: bright noise with a long tail.
void crash(Stereo out, double start, double gain, Noise& noise) {
  const std::size_t s0 = to_index(start);
  Biquad hp_l = Biquad::high_pass(3500, 0.7), hp_r = Biquad::high_pass(3500, 0.7);
  for (std::size_t i = 0; i < to_index(2.2); ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double env = std::min(1.0, t / 0.002) * std::exp(-t / 0.6);
    out.add(s0 + i, hp_l.process(noise.next()) * env * gain,
            hp_r.process(noise.next()) * env * gain);
  }
}

// Whoosh: noise through a band-pass sweeping up then down.
void whoosh(Stereo out, double start, double length, double gain, Noise& noise) {
  const std::size_t s0 = to_index(start);
  const std::size_t n = to_index(length);
  Biquad bp;
  for (std::size_t i = 0; i < n; ++i) {
    const double u = static_cast<double>(i) / static_cast<double>(n);
    // A fresh filter every 64 samples sweeps smoothly enough; state restarts are inaudible in
    // noise.
    if (i % 64 == 0) bp = Biquad::band_pass(400 + 3600 * std::sin(std::numbers::pi * u), 1.5);
    const double v = bp.process(noise.next()) * std::sin(std::numbers::pi * u) * gain;
    out.add(s0 + i, v * (1.2 - u), v * (0.2 + u));
  }
}

// Tension riser: noise climbing through a band-pass plus a rising saw, swelling into the flash.
void riser(Stereo out, double start, double end, double gain, Noise& noise) {
  const std::size_t s0 = to_index(start);
  const std::size_t n = to_index(end - start);
  Biquad bp = Biquad::band_pass(300, 2.0);
  double phase_a = 0, phase_b = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double u = static_cast<double>(i) / static_cast<double>(n);
    if (i % 64 == 0) bp = Biquad::band_pass(300 * std::pow(20.0, u), 2.0);
    const double f = note(-12) * std::pow(2.0, 2 * u);  // two octaves up from C3
    phase_a += f / kRate;
    phase_b += f * 1.006 / kRate;
    const double env = u * u * gain;
    const double tone = (additive_saw(phase_a, f, 5000) + additive_saw(phase_b, f, 5000)) * 0.25;
    const double v = (bp.process(noise.next()) * 2.5 + tone) * env;
    out.add(s0 + i, v, v * 0.95);
  }
}

}  // namespace

MusicStems render_music(double duration) {
  const std::size_t frames = to_index(duration);
  MusicStems stems;
  stems.bed.assign(frames * 2, 0.0f);
  stems.effects.assign(frames * 2, 0.0f);
  Stereo bed{stems.bed};
  Stereo fx{stems.effects};
  Noise noise(0x5eed);

  // Opening: a whoosh as the backdrop irises open, a boom as the silhouette lands.
  whoosh(fx, 0.0, kBackdropInEnd + 0.15, 0.5, noise);
  kick(fx, kSilhouetteIn + 0.05, 0.5, 0.7);

  // Suspense: C minor pulse under the silhouette, a pad, and a roll building into the flash.
  const double pulse_end = kFlashStart;
  static constexpr double kLine[8] = {-24, -24, -12, -24,
                                      -21, -24, -17, -12};  // C2 C2 C3 C2 Eb2 C2 G2 C3
  int step = 0;
  for (double t = kSilhouetteIn + 0.05; t < pulse_end - 0.05; t += kBeat, ++step) {
    bass(bed, t, kBeat * 0.95, note(kLine[step % 8]), 0.2);
    if (step % 4 == 2) snare(fx, t, 0.12, noise);
  }
  pad(bed, kSilhouetteIn, kFlashStart - kSilhouetteIn, {note(-12), note(-9), note(-5)},
      0.05);  // C Eb G
  // Drum roll: strokes closing in from 8 to 28 a second, and louder.
  const double roll_start = kFlashStart - 1.6;
  for (double t = roll_start; t < kReveal - 0.02;) {
    const double u = (t - roll_start) / (kReveal - roll_start);
    snare(fx, t, 0.08 + 0.3 * u * u, noise);
    t += 1.0 / (8 + 20 * u);
  }
  riser(fx, kFlashStart - 1.9, kReveal, 0.22, noise);

  // The hit on the flash.
  kick(fx, kReveal, 0.6, 0.9);
  crash(fx, kReveal, 0.35, noise);
  for (double f : {note(-24), note(-12), note(-5), note(0)})
    brass(bed, kReveal, 0.22, f, 0.09, 0.0);

  // The fanfare: the studio's four notes rising, then the chord held.
  for (int i = 0; i < 4; ++i) {
    const double start = kReveal + 0.12 * (i + 1);
    const double pan = (i - 1.5) * 0.15;
    brass(bed, start, (i == 3 ? 0.9 : 0.22) + 0.0, kFanfare[i], 0.11, pan);
    brass(bed, start, (i == 3 ? 0.9 : 0.22), kFanfare[i] / 2, 0.06, -pan);
  }
  const double chord_start = kReveal + 0.12 * 4 + 0.5;
  for (double f : {kFanfare[0], kFanfare[1], kFanfare[2]})
    brass(bed, chord_start, 0.7, f, 0.06, 0.0);

  // Celebration: a bright C major pulse to the end, fading out.
  pad(bed, kReveal + 0.4, duration - kReveal - 0.4, {note(0), note(4), note(7), note(12)}, 0.035);
  step = 0;
  static constexpr double kHappy[8] = {-24, -12, -24, -12, -17, -5, -19, -7};  // C C C C G G F F
  for (double t = kReveal + 0.5; t < duration - 0.1; t += kBeat, ++step) {
    bass(bed, t, kBeat * 0.9, note(kHappy[step % 8]), 0.17);
    if (step % 2 == 0) kick(fx, t, 0.22, 0.25);
    if (step % 4 == 2) snare(fx, t, 0.14, noise);
  }
  crash(fx, chord_start, 0.12, noise);

  // Fade out over the last moments.
  const std::size_t fade0 = to_index(kFadeOutStart);
  for (std::size_t i = fade0; i < frames; ++i) {
    const double g = 1 - static_cast<double>(i - fade0) / static_cast<double>(frames - fade0);
    for (auto* buf : {&stems.bed, &stems.effects}) {
      (*buf)[i * 2] = static_cast<float>((*buf)[i * 2] * g * g);
      (*buf)[i * 2 + 1] = static_cast<float>((*buf)[i * 2 + 1] * g * g);
    }
  }
  return stems;
}

}  // namespace morlix::reveal::audio
