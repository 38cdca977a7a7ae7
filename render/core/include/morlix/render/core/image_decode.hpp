#pragma once
#include <cstdint>
#include <span>

#include "morlix/render/image.hpp"
#include "morlix/render/result.hpp"

namespace morlix::render::core {

// Nothing in a 1080p frame needs more than this; larger photos are reduced while decoding.
inline constexpr int kDecodeMaxSide = 2048;

// Decodes a PNG, JPEG or WebP to upright RGBA (EXIF orientation applied), its longer side
// reduced to at most `max_side`. Probes the header first, so oversized pictures never decode.
Result<RgbaImage> decode_image(std::span<const std::uint8_t> bytes, int max_side = kDecodeMaxSide);

// EXIF orientation 1..8 found in the file (1 when absent or unreadable).
int exif_orientation(std::span<const std::uint8_t> bytes);

}  // namespace morlix::render::core
