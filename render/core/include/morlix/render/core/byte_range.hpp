#pragma once
#include <cstddef>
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

// More ranges than this in one header are not worth answering piece by piece.
inline constexpr std::size_t kMaxListedRanges = 16;

// Reads a Range header for a body of `size` bytes. Overlapping and adjacent ranges are merged;
// what merges into one range is served as such. Malformed byte ranges, and byte ranges that
// all lie past the end, are unsatisfiable (416). Other units, ranges that stay separate and
// lists longer than kMaxListedRanges fall back to the whole body, never more bytes than it.
RangeAnswer resolve_range(std::optional<std::string_view> header, std::uint64_t size);

}  // namespace morlix::render::core
