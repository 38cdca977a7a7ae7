#pragma once
// The web deployment: the job API, the studio's files, /healthz and /metrics on one origin, or
// /metrics on a listener of its own.
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "morlix/render/core/job_engine.hpp"
#include "morlix/render/result.hpp"

namespace morlix::render::http {

struct ListenAddress {
  std::string host;
  int port = 0;  // 0 picks a free port
};

struct HttpOptions {
  std::string host = "127.0.0.1";
  int port = 8080;                                     // 0 picks a free port
  std::optional<std::filesystem::path> dist;           // no studio files when empty
  std::chrono::seconds read_timeout{10};               // longest silence while a body arrives
  std::chrono::milliseconds head_timeout{10'000};      // a request's whole head, however slow
  std::chrono::milliseconds upload_deadline{120'000};  // longest whole upload of a photo
  std::chrono::seconds write_timeout{30};
  int max_connections = 256;    // more are answered 503 at once
  bool metrics_public = false;  // /metrics for loopback clients only, unless set
  // /metrics (and /healthz) on a listener of their own, for any client that reaches it; the
  // public listener then has no /metrics at all.
  std::optional<ListenAddress> metrics_listen;
  // The studio's public origins (as parse_origin returns them): when set, only pages from
  // these may change anything; otherwise the local rule of origin.hpp holds.
  std::vector<std::string> public_origins;
};

class HttpFront {
 public:
  HttpFront(core::JobEngine& service, HttpOptions options);
  ~HttpFront();
  HttpFront(const HttpFront&) = delete;
  HttpFront& operator=(const HttpFront&) = delete;

  // Binds the socket(s); returns the public port actually bound.
  Result<int> bind();
  // The metrics listener's port once bound; 0 without one.
  int metrics_port() const;
  // Serves until stop() is called from another thread.
  void run();
  void stop();
  // Client connections open now, slow ones included.
  int open_connections() const;

  class Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace morlix::render::http
