#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace morlix::render::core {

struct ByteRange {
  std::uint64_t first = 0;  // inclusive
  std::uint64_t last = 0;   // inclusive
};

enum class RangeVerdict { whole, partial, unsatisfiable };

struct RangeAnswer {
  RangeVerdict verdict = RangeVerdict::whole;
  ByteRange range;
};

// Reads a Range header for a body of `size` bytes. A single byte range is served as such;
// multiple ranges, other units and malformed values fall back to the whole body.
RangeAnswer resolve_range(std::optional<std::string_view> header, std::uint64_t size);

}  // namespace morlix::render::core
