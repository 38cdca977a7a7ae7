#include "morlix/render/core/byte_range.hpp"

#include <algorithm>
#include <charconv>
#include <vector>

#include "morlix/render/core/ascii.hpp"

namespace morlix::render::core {
namespace {

std::optional<std::uint64_t> number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  for (const char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
  return value;
}

enum class Spec { range, unsatisfiable, malformed };

// One "first-last", "first-" or "-suffix", clipped to the body.
Spec read_spec(std::string_view text, std::uint64_t size, ByteRange& out) {
  const auto dash = text.find('-');
  if (dash == std::string_view::npos) return Spec::malformed;
  const auto first_text = trim(text.substr(0, dash));
  const auto last_text = trim(text.substr(dash + 1));
  if (first_text.empty()) {  // suffix: the last N bytes
    const auto suffix = number(last_text);
    if (!suffix) return Spec::malformed;
    if (*suffix == 0 || size == 0) return Spec::unsatisfiable;
    out = {size - std::min(*suffix, size), size - 1};
    return Spec::range;
  }
  const auto first = number(first_text);
  if (!first) return Spec::malformed;
  std::uint64_t last = size == 0 ? 0 : size - 1;
  if (!last_text.empty()) {
    const auto given = number(last_text);
    if (!given || *given < *first) return Spec::malformed;
    last = std::min(last, *given);
  }
  if (*first >= size) return Spec::unsatisfiable;
  out = {*first, last};
  return Spec::range;
}

}  // namespace

RangeAnswer resolve_range(std::optional<std::string_view> header, std::uint64_t size) {
  const RangeAnswer whole{};
  const RangeAnswer refused{RangeVerdict::unsatisfiable, {}};
  if (!header) return whole;
  std::string_view spec = trim(*header);
  // Another unit is not ours to understand: the whole body, as if no range was asked.
  if (!spec.starts_with("bytes=")) return whole;
  spec = spec.substr(6);

  std::vector<ByteRange> ranges;
  std::size_t listed = 0;
  while (true) {
    const auto comma = spec.find(',');
    const std::string_view item = trim(spec.substr(0, comma));
    if (!item.empty()) {
      // Many small ranges cost more to answer than the body they come from.
      if (++listed > kMaxListedRanges) return whole;
      ByteRange range;
      const Spec read = read_spec(item, size, range);
      if (read == Spec::malformed) return refused;
      if (read == Spec::range) ranges.push_back(range);
    }
    if (comma == std::string_view::npos) break;
    spec.remove_prefix(comma + 1);
  }
  if (listed == 0) return refused;
  if (ranges.empty()) return refused;

  // Overlapping and adjacent ranges are one range.
  std::ranges::sort(ranges, {}, &ByteRange::first);
  std::vector<ByteRange> merged = {ranges.front()};
  for (const ByteRange& r : ranges) {
    ByteRange& back = merged.back();
    if (r.first <= back.last + 1)
      back.last = std::max(back.last, r.last);
    else
      merged.push_back(r);
  }
  // Separate pieces would need a multipart answer; the whole body is never larger.
  if (merged.size() > 1) return whole;
  return {RangeVerdict::partial, merged.front()};
}

}  // namespace morlix::render::core
