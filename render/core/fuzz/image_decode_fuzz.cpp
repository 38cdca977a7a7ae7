// Whole decodes of PNG, JPEG and WebP files within the service's caps: the header check, the
// scan cap, the deadline, orientation and reduction all on the way.
#include <chrono>
#include <cstdint>
#include <span>

#include "morlix/render/core/image_decode.hpp"
#include "morlix/render/core/image_probe.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace morlix::render::core;
  const std::span<const std::uint8_t> bytes(data, size);
  const auto info = probe_image(bytes);
  // Pixel memory is what the caps allow, but a fuzzer's few gigabytes are better spent on
  // many small files than on one allowed giant.
  if (!info || static_cast<long long>(info->width) * info->height > 4'000'000) return 0;
  DecodeGuard guard;
  guard.deadline = std::chrono::milliseconds(2000);
  const auto image = decode_image(bytes, 512, guard);
  if (!image) {
    const int status = http_status(image.error().code);
    if ((status != 400 && status != 422) || image.error().detail.empty()) __builtin_trap();
    return 0;
  }
  if (image->width <= 0 || image->height <= 0 || image->width > 512 || image->height > 512 ||
      image->pixels.size() !=
          static_cast<std::size_t>(image->width) * static_cast<std::size_t>(image->height) * 4)
    __builtin_trap();
  return 0;
}
