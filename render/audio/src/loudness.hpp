#pragma once
// Programme loudness (ITU-R BS.1770-4: K-weighting, 400 ms blocks, absolute and
// relative gates) and true peak (4x oversampled), and a normaliser built on them.
#include <span>
#include <vector>

namespace morlix::reveal::audio {

// Integrated loudness in LUFS of interleaved stereo at 48 kHz; -inf for silence.
double integrated_loudness(std::span<const float> stereo);

// Highest inter-sample peak in dBTP of interleaved stereo at 48 kHz.
double true_peak_db(std::span<const float> stereo);

// Scales to `target_lufs` and holds true peaks at or below `ceiling_dbtp` with a
// look-ahead limiter; returns the loudness reached.
double normalise(std::vector<float>& stereo, double target_lufs, double ceiling_dbtp);

}  // namespace morlix::reveal::audio
