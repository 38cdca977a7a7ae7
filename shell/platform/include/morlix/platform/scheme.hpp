#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace morlix::platform {

using Header = std::pair<std::string, std::string>;

// A web-view request on a private scheme. The body is deliberately not carried: reading it can
// crash some web-view versions for bodies holding files, so a backend never fetches it.
struct SchemeRequest {
  std::string method;
  std::string url;
  std::vector<Header> headers;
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

struct SchemeRegistration {
  std::string scheme;
  SchemeHandler handler;
};

}  // namespace morlix::platform
