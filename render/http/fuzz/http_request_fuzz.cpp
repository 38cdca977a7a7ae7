// The request path as bytes arrive from a client: the parser fed in two pieces (as a socket may
// split them), its verdict, the body it collects, and the byte range asked for.
#include <cstdint>
#include <string>
#include <string_view>

#include "head_parser.hpp"
#include "morlix/render/core/byte_range.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace morlix::render;
  if (size == 0) return 0;
  std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t split = data[0] % (bytes.size() + 1);
  http::HeadLimits limits;
  limits.max_body_bytes = 1 << 16;
  http::RequestParser parser(limits);
  std::string pending(bytes.substr(0, split));
  std::string_view rest = bytes.substr(split);
  while (true) {
    const auto used = parser.feed(pending);
    if (!used) {
      const int status = http::facts(used.error()).status;
      if (status < 400 || status > 505) __builtin_trap();
      return 0;
    }
    if (*used > pending.size()) __builtin_trap();
    pending.erase(0, *used);
    if (parser.is_done() || rest.empty()) break;
    if (parser.is_header_done()) parser.eager(true);
    pending.append(rest);
    rest = {};
  }
  if (!parser.is_header_done()) return 0;
  const auto& head = parser.head();
  if (head.chunked && head.content_length != 0) __builtin_trap();
  if (head.content_length > limits.max_body_bytes) __builtin_trap();
  if (parser.body_bytes() > limits.max_body_bytes) __builtin_trap();
  if (const auto range = head.field("Range")) {
    constexpr std::uint64_t kSize = 1000;
    const auto answer = core::resolve_range(*range, kSize);
    if (answer.verdict == core::RangeVerdict::partial &&
        (answer.range.first > answer.range.last || answer.range.last >= kSize))
      __builtin_trap();
  }
  return 0;
}
