#pragma once
// Reads only an image's header: its type by content and its size, before anything is decoded.
#include <cstdint>
#include <span>

#include "morlix/render/result.hpp"

namespace morlix::render::core {

enum class ImageFormat { png, jpeg, webp };

struct ImageInfo {
  ImageFormat format = ImageFormat::png;
  int width = 0;
  int height = 0;
};

inline constexpr long long kMaxPixels = contract::kMaxPhotoPixels;
inline constexpr int kMaxSide = contract::kMaxPhotoSide;

// photo_unreadable with a reason when the bytes are not a PNG, JPEG or WebP we accept, or when the
// picture is larger than kMaxPixels or kMaxSide on a side.
Result<ImageInfo> probe_image(std::span<const std::uint8_t> bytes);

}  // namespace morlix::render::core
