#pragma once
// Walks a JPEG's marker segments from the start of the file up to the first scan.
#include <cstdint>
#include <span>

#include "morlix/render/core/byte_order.hpp"

namespace morlix::render::core {

struct JpegSegment {
  std::uint8_t marker = 0;
  std::span<const std::uint8_t> payload;  // after the two length bytes
};

enum class JpegWalk { stopped, reached_scan, damaged };

// Calls `visit(segment)` for each segment that has a length, in file order; `visit` returns
// false to stop. Markers without a length (SOI, RSTn, TEM) are skipped; the walk ends at the
// first scan (SOS), at EOI or at damage. A payload cut short by the end of the file is damage.
template <class Visit>
JpegWalk walk_jpeg_segments(std::span<const std::uint8_t> b, Visit&& visit) {
  std::size_t pos = 2;
  while (pos < b.size()) {
    if (b[pos] != 0xFF) return JpegWalk::damaged;
    while (pos < b.size() && b[pos] == 0xFF) ++pos;  // fill bytes
    if (pos >= b.size()) break;
    const std::uint8_t marker = b[pos++];
    if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
    if (marker == 0xD9) return JpegWalk::damaged;  // image ends before any scan
    if (marker == 0xDA) return JpegWalk::reached_scan;
    if (pos + 2 > b.size()) break;
    const std::uint32_t length = be16(b, pos);
    if (length < 2) return JpegWalk::damaged;
    const std::size_t end = pos + length;
    if (end > b.size()) {
      // The caller may still read what is there (a frame header needs only its first bytes).
      if (!visit(JpegSegment{marker, b.subspan(pos + 2)})) return JpegWalk::stopped;
      break;
    }
    if (!visit(JpegSegment{marker, b.subspan(pos + 2, length - 2)})) return JpegWalk::stopped;
    pos = end;
  }
  return JpegWalk::damaged;
}

}  // namespace morlix::render::core
