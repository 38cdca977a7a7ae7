#pragma once
// PNG files of our own pictures: the silhouette preview and the stored mask.
#include <cstdint>
#include <span>
#include <vector>

#include "morlix/render/image.hpp"
#include "morlix/render/result.hpp"

namespace morlix::render::core {

Result<std::vector<std::uint8_t>> encode_png_rgba(const RgbaImage& image);
// One grey channel: 0 background .. 255 subject.
Result<std::vector<std::uint8_t>> encode_png_gray(const Mask& mask);

// A mask stored by encode_png_gray, read back through the photo decoder's checks.
Result<Mask> decode_mask_png(std::span<const std::uint8_t> png);

// The silhouette reduced to at most `max_side` on its longer side, as a PNG.
Result<std::vector<std::uint8_t>> silhouette_preview_png(const RgbaImage& silhouette, int max_side);

}  // namespace morlix::render::core
