/*
 * Builds a 56-byte header (RIFF, a 16-byte format chunk, a fact chunk with the frame count, and
 * the data chunk header), then appends the samples as they sit in memory.
 */
#pragma once
// Writes interleaved float samples as a 32-bit float WAV file.
#include <cstdint>
#include <fstream>
#include <span>
#include <string>

namespace morlix::reveal::audio {

inline bool write_wav(const std::string& path, std::span<const float> samples, int rate,
                      int channels) {
  std::ofstream f(path, std::ios::binary);
  if (!f) return false;
  auto u32 = [&](std::uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](std::uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
  const auto bytes = static_cast<std::uint32_t>(samples.size() * sizeof(float));
  f.write("RIFF", 4);
  // The RIFF size counts everything after this field: 4 for WAVE, 24 for the format chunk, 12 for
  // fact and 8 for the data header, so 36 + 12 plus the sample bytes.
  u32(36 + 12 + bytes);
  f.write("WAVEfmt ", 8);
  u32(16);
  u16(3);  // IEEE float
  u16(static_cast<std::uint16_t>(channels));
  u32(static_cast<std::uint32_t>(rate));
  // Byte rate: at 48000 Hz stereo, 48000 * 2 * 4 = 384000.
  u32(static_cast<std::uint32_t>(rate * channels * 4));
  u16(static_cast<std::uint16_t>(channels * 4));
  u16(32);
  f.write("fact", 4);
  u32(4);
  // Frames, not samples: 96000 interleaved stereo floats make 48000.
  u32(static_cast<std::uint32_t>(samples.size() / static_cast<std::size_t>(channels)));
  f.write("data", 4);
  u32(bytes);
  f.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(bytes));
  // The stream's fail state persists, so a failure in any earlier write shows here as false.
  return static_cast<bool>(f);
}

}  // namespace morlix::reveal::audio
