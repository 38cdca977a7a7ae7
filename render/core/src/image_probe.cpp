/*
 * Identifies a photo's format and pixel size from its header bytes alone, then refuses photos with
 * no pixels or beyond the side and pixel limits. The PNG, JPEG and WebP cases each read only their
 * own header structures, bounds-checked against the buffer. Every refusal becomes a user-facing
 * error message.
 */
#include "morlix/render/core/image_probe.hpp"

#include <cstddef>
#include <cstring>
#include <optional>
#include <string>

#include "jpeg_segments.hpp"

namespace morlix::render::core {
namespace {

using Bytes = std::span<const std::uint8_t>;

// "12,000": numbers in a sentence, grouped as English writes them.
std::string with_thousands(long long n) {
  // Inserts a comma every three digits from the right: 12000 has five digits, so one comma goes in
  // at position 2, giving "12,000".
  std::string digits = std::to_string(n);
  for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3)
    digits.insert(static_cast<std::size_t>(at), ",");
  return digits;
}

// The refusal message divides kMaxPixels by a million, which would round down without this check.
static_assert(kMaxPixels % 1'000'000 == 0, "the refusal counts whole megapixels");

bool starts_with(Bytes b, const char* magic, std::size_t at = 0) {
  // Checks the buffer's length first, so a short file never reads out of bounds.
  const std::size_t n = std::strlen(magic);
  return b.size() >= at + n && std::memcmp(b.data() + at, magic, n) == 0;
}

std::unexpected<Error> not_an_image() {
  return fail(ErrorCode::photo_unreadable,
              "The file is not a photo we can read. Please upload a PNG, JPEG or WebP image.");
}
std::unexpected<Error> damaged(std::string_view kind) {
  return fail(ErrorCode::photo_unreadable,
              "The " + std::string(kind) + " file is damaged: its header could not be read.");
}

Result<ImageInfo> probe_png(Bytes b) {
  // Signature, then the IHDR chunk must come first.
  if (b.size() < 8 + 8 + 13 || !starts_with(b, "IHDR", 12) || be32(b, 8) != 13)
    return damaged("PNG");
  // Width and height are at offsets 16 and 20; masking to 31 bits keeps the cast to int
  // non-negative, and a zero is still refused below.
  return ImageInfo{ImageFormat::png, static_cast<int>(be32(b, 16) & 0x7FFFFFFF),
                   static_cast<int>(be32(b, 20) & 0x7FFFFFFF)};
}

bool is_sof(std::uint8_t marker) {
  // The start-of-frame markers run from C0 to CF, except C4, C8 and CC, which are other JPEG
  // markers.
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

Result<ImageInfo> probe_jpeg(Bytes b) {
  std::optional<ImageInfo> info;
  walk_jpeg_segments(b, [&](const JpegSegment& segment) {
    if (!is_sof(segment.marker)) return true;
    // In the frame header, byte 0 is the precision, bytes 1 and 2 the height and bytes 3 and 4 the
    // width. The first SOF ends the walk, and one too short to hold them leaves info empty.
    if (segment.payload.size() >= 5) {
      info = ImageInfo{ImageFormat::jpeg, static_cast<int>(be16(segment.payload, 3)),
                       static_cast<int>(be16(segment.payload, 1))};
    }
    return false;
  });
  if (!info) return damaged("JPEG");
  return *info;
}

Result<ImageInfo> probe_webp(Bytes b) {
  // Thirty bytes cover the furthest read of any of the three layouts, so the fixed offsets below
  // stay in bounds.
  if (b.size() < 30) return damaged("WebP");
  const std::size_t chunk = 12;
  if (starts_with(b, "VP8 ", chunk)) {
    // Key frame tag (3 bytes), start code 9d 01 2a, then 14-bit width and height.
    const std::size_t frame = chunk + 8;
    if (b[frame + 3] != 0x9D || b[frame + 4] != 0x01 || b[frame + 5] != 0x2A)
      return damaged("WebP");
    return ImageInfo{ImageFormat::webp, static_cast<int>(le16(b, frame + 6) & 0x3FFF),
                     static_cast<int>(le16(b, frame + 8) & 0x3FFF)};
  }
  if (starts_with(b, "VP8L", chunk)) {
    const std::size_t at = chunk + 8;
    if (b[at] != 0x2F) return damaged("WebP");
    const std::uint32_t bits = le32(b, at + 1);
    // The lossless header stores width and height minus one in two 14-bit fields.
    return ImageInfo{ImageFormat::webp, static_cast<int>((bits & 0x3FFF) + 1),
                     static_cast<int>(((bits >> 14) & 0x3FFF) + 1)};
  }
  if (starts_with(b, "VP8X", chunk)) {
    const std::size_t at = chunk + 8;
    // This bit of the extended header's flags marks an animation, which is refused before any
    // decoding.
    if ((b[at] & 0x02) != 0)
      return fail(ErrorCode::photo_unreadable,
                  "Animated WebP images are not supported. Please upload a still photo.");
    // The canvas size is stored as two 24-bit values, each one less than the true size.
    return ImageInfo{ImageFormat::webp, static_cast<int>(le24(b, at + 4) + 1),
                     static_cast<int>(le24(b, at + 7) + 1)};
  }
  return damaged("WebP");
}

}  // namespace

Result<ImageInfo> probe_image(std::span<const std::uint8_t> bytes) {
  Result<ImageInfo> info = not_an_image();
  if (starts_with(bytes, "\x89PNG\r\n\x1a\n")) {
    info = probe_png(bytes);
  } else if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) {
    info = probe_jpeg(bytes);
  } else if (starts_with(bytes, "RIFF") && starts_with(bytes, "WEBP", 8)) {
    info = probe_webp(bytes);
  }
  if (!info) return info;
  // Covers a zero read from any header, including a PNG that sets only the masked top bit.
  if (info->width <= 0 || info->height <= 0)
    return fail(ErrorCode::photo_unreadable, "The photo has no pixels.");
  if (info->width > kMaxSide || info->height > kMaxSide ||
      static_cast<long long>(info->width) * info->height > kMaxPixels) {
    return fail(ErrorCode::photo_too_many_pixels,
                "The photo is too large: at most " + std::to_string(kMaxPixels / 1'000'000) +
                    " megapixels and " + with_thousands(kMaxSide) + " pixels on a side.");
  }
  return info;
}

}  // namespace morlix::render::core
