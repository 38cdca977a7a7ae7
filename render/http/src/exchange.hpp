#pragma once
// One request as the front's routes see it, and the answer they give; the connection layer
// reads the one and writes the other.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "head_parser.hpp"
#include "morlix/render/core/video_source.hpp"
#include "refusal.hpp"

namespace morlix::render::http {

struct Request {
  RequestHead head;
  std::string path;  // percent-decoded, without the query
  std::string body;
  std::string remote_address;
};

struct Answer {
  int status = 200;
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // A slice of a finished video, read piece by piece as it is sent, in place of `body`.
  std::shared_ptr<core::VideoSource> video;
  std::uint64_t video_offset = 0;
  std::uint64_t video_length = 0;
};

class Routes {
 public:
  virtual ~Routes() = default;
  // Before a byte of the body is read: a refusal, or nothing to go on.
  virtual std::optional<Refused> admit(const Request& request) = 0;
  // Whether this request's body is read at all; one left unread ends the connection.
  virtual bool takes_body(const Request& request) const = 0;
  virtual Answer answer(const Request& request) = 0;
  // The answer's shape for a refusal the connection layer makes itself.
  virtual Answer refusal(Refused reason, std::string_view path) const = 0;
};

struct ConnectionLimits {
  HeadLimits head;
  std::chrono::milliseconds head_timeout{10'000};      // the whole head, however it trickles in
  std::chrono::milliseconds read_timeout{10'000};      // longest silence inside a body
  std::chrono::milliseconds upload_deadline{120'000};  // the whole body
  std::chrono::milliseconds write_timeout{30'000};
  std::chrono::milliseconds keep_alive_timeout{5'000};
  int keep_alive_requests = 100;
  int max_connections = 256;
  // Answers run on these; a slow client holds none of them. More threads measured slower: each
  // request wakes one, and idle ones contend for the pool.
  int answer_threads = 8;
};

// "127.0.0.1", "::1", "::ffff:127.0.0.1" and the rest of 127.0.0.0/8.
bool is_loopback(std::string_view address);
// %XX sequences decoded; a malformed one is kept as it is.
std::string percent_decoded(std::string_view text);

}  // namespace morlix::render::http
