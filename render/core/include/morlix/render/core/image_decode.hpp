#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <span>

#include "morlix/render/image.hpp"
#include "morlix/render/result.hpp"

namespace morlix::render::core {

// Nothing in a 1080p frame needs more than this; larger photos are reduced while decoding.
inline constexpr int kDecodeMaxSide = 2048;

// No camera writes more than a few dozen progressive scans; a file with many more is built to
// make the decoder pass over the whole picture again and again.
inline constexpr int kDecodeMaxScans = 100;
// Far above the decoding time of any accepted photo.
inline constexpr std::chrono::milliseconds kDecodeDeadline{15'000};

// What stops a decode early: too many scans or the deadline (photo_unreadable), or the caller
// giving up (shutting_down: the caller knows why).
struct DecodeGuard {
  int max_scans = kDecodeMaxScans;
  std::chrono::milliseconds deadline = kDecodeDeadline;
  std::function<bool()> cancelled;
};

// Decodes a PNG, JPEG or WebP to upright RGBA (EXIF orientation applied), its longer side
// reduced to at most `max_side`. Probes the header first, so oversized pictures never decode.
Result<RgbaImage> decode_image(std::span<const std::uint8_t> bytes, int max_side = kDecodeMaxSide,
                               const DecodeGuard& guard = {});

// EXIF orientation 1..8 found in the file (1 when absent or unreadable).
int exif_orientation(std::span<const std::uint8_t> bytes);

}  // namespace morlix::render::core
