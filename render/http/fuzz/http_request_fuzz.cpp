// The request path as bytes arrive from a client: finding the head's end, checking it, the
// head handed on to the HTTP library, and the byte range asked for.
#include <cstdint>
#include <string>
#include <string_view>

#include "morlix/render/core/byte_range.hpp"
#include "request_head.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace morlix::render;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  http::HeadLimits limits;
  limits.max_body_bytes = 1 << 20;
  const auto end = http::find_head_end(bytes, limits);
  if (!end || !*end) return 0;
  if (**end > bytes.size()) __builtin_trap();
  const auto head = http::parse_request_head(bytes.substr(0, **end), limits);
  if (!head) {
    const int status = http_status(head.error().code);
    if (status < 400 || status > 505) __builtin_trap();
    return 0;
  }
  if (head->chunked && head->content_length != 0) __builtin_trap();
  if (head->content_length > limits.max_body_bytes) __builtin_trap();
  // What the library is given must read back as the same request.
  const std::string handed = http::library_head(*head);
  const auto again = http::parse_request_head(handed, limits);
  if (!again || again->method != head->method || again->target != head->target ||
      again->content_length != head->content_length || again->chunked != head->chunked)
    __builtin_trap();
  if (const auto range = head->field("Range")) {
    constexpr std::uint64_t kSize = 1000;
    const auto answer = core::resolve_range(*range, kSize);
    if (answer.verdict == core::RangeVerdict::partial &&
        (answer.range.first > answer.range.last || answer.range.last >= kSize))
      __builtin_trap();
  }
  return 0;
}
