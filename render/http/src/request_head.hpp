#pragma once
// The head of one HTTP/1.1 request (request line and header fields), checked before anything
// else reads it: size and count caps, and one unambiguous way to find where its body ends.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "morlix/render/result.hpp"

namespace morlix::render::http {

struct HeadLimits {
  std::size_t max_head_bytes = 32 * 1024;  // request line and every field together
  std::size_t max_line_bytes = 8 * 1024;   // one line, the request target included
  std::size_t max_fields = 100;
  std::uint64_t max_body_bytes = 0;  // a larger declared Content-Length is refused with 413
};

struct RequestHead {
  std::string method;
  std::string target;
  std::string version;  // "HTTP/1.1" or "HTTP/1.0"
  std::vector<std::pair<std::string, std::string>> fields;
  std::uint64_t content_length = 0;
  bool chunked = false;
  bool keep_alive = true;  // what the client asked for

  std::optional<std::string_view> field(std::string_view name) const;  // case-insensitive
};

// Where the head ends in `buffer` (the index just past the blank line), or nothing while it
// is incomplete. 400 for a bare LF or CR, 431 when the head passes the size cap unfinished.
Result<std::optional<std::size_t>> find_head_end(std::string_view buffer, const HeadLimits& limits);

// Parses a complete head (as find_head_end delimited it). Fails with the status to answer:
// 400 malformed or ambiguous framing, 413 declared body over the cap, 414 target too long,
// 431 too many or too long fields, 501 a transfer coding other than chunked, 505 not HTTP/1.x.
Result<RequestHead> parse_request_head(std::string_view head, const HeadLimits& limits);

// The head as the HTTP library is given it: one field per line, normalised line ends, and the
// fields the front handles itself renamed out of the library's way.
std::string library_head(const RequestHead& head);

// Field names the front handles itself, carried past the library under other names.
inline constexpr std::string_view kRangeCarrier = "X-Morlix-Range";
// The library would compress answers itself, anew for every request.
inline constexpr std::string_view kEncodingCarrier = "X-Morlix-Accept-Encoding";

}  // namespace morlix::render::http
