#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morlix::platform {

using Header = std::pair<std::string, std::string>;

// A web-view request on a private scheme. The body is fetched only for requests the scheme's
// `wants_body` accepts: reading it can crash some web-view versions for bodies holding files.
struct SchemeRequest {
  std::string method;
  std::string url;
  std::vector<Header> headers;
  std::vector<std::uint8_t> body;
};

struct SchemeResponse {
  std::uint16_t status = 200;
  std::vector<Header> headers;
  std::vector<std::uint8_t> body;
};

// Backend end of a responder: hands the response to the web view on its own thread.
class ResponseSink {
 public:
  virtual ~ResponseSink() = default;
  virtual void deliver(SchemeResponse response) = 0;
};

// Answers one request exactly once, from any thread. Dropping it unanswered sends a 500, so a
// request can never hang.
class Responder {
 public:
  explicit Responder(std::unique_ptr<ResponseSink> sink) noexcept : sink_(std::move(sink)) {}
  Responder(Responder&&) noexcept = default;
  Responder& operator=(Responder&& other) noexcept {
    if (this != &other) {
      drop_unanswered();
      sink_ = std::move(other.sink_);
    }
    return *this;
  }
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;
  ~Responder() { drop_unanswered(); }

  void respond(SchemeResponse response) {
    if (auto sink = std::move(sink_)) sink->deliver(std::move(response));
  }
  bool answered() const noexcept { return !sink_; }

 private:
  void drop_unanswered() noexcept;

  std::unique_ptr<ResponseSink> sink_;
};

// Runs on a task-pool thread for every request of its scheme.
using SchemeHandler = std::function<void(SchemeRequest, Responder)>;

// Whether a request's body should be read before the handler runs (method, URL).
using BodyFilter = std::function<bool(std::string_view, std::string_view)>;

// A body is read up to this many bytes; a longer one arrives cut to this length plus one byte,
// so the handler can still tell that it was too long.
inline constexpr std::size_t kMaxSchemeBodyBytes = 32 * 1024 * 1024;

struct SchemeRegistration {
  std::string scheme;
  SchemeHandler handler;
  BodyFilter wants_body;  // empty: no body is ever read
};

}  // namespace morlix::platform
