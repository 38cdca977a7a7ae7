// The header check, the EXIF reader and, for small pictures, the decoders behind them.
#include <cstdint>
#include <span>

#include "morlix/render/core/image_decode.hpp"
#include "morlix/render/core/image_probe.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace morlix::render::core;
  const std::span<const std::uint8_t> bytes(data, size);
  const auto info = probe_image(bytes);
  const int orientation = exif_orientation(bytes);
  if (orientation < 1 || orientation > 8) __builtin_trap();
  if (!info) return 0;
  if (info->width <= 0 || info->height <= 0 || info->width > kMaxSide || info->height > kMaxSide)
    __builtin_trap();
  // Decoding large pictures is slow, not interesting.
  if (static_cast<long long>(info->width) * info->height <= 1'000'000) {
    const auto image = decode_image(bytes, 256);
    if (image && image->pixels.size() != static_cast<std::size_t>(image->width) *
                                             static_cast<std::size_t>(image->height) * 4) {
      __builtin_trap();
    }
  }
  return 0;
}
