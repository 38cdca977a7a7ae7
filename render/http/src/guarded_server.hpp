#pragma once
// cpp-httplib's server with our own connection handling in front of it. The library answers
// requests; this layer reads and checks each request head first (size, count, deadline,
// framing), keeps read-ahead bytes for the next pipelined request, caps the connections,
// closes a connection whose body was left unread, and ends every wait when the server stops.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "connection.hpp"
#include "request_head.hpp"

namespace morlix::render::http {

struct ConnectionLimits {
  HeadLimits head;
  std::chrono::milliseconds head_timeout{10'000};  // the whole head, however it trickles in
  std::chrono::milliseconds read_timeout{10'000};  // longest silence inside a body
  std::chrono::milliseconds write_timeout{30'000};
  std::chrono::milliseconds keep_alive_timeout{5'000};
  int keep_alive_requests = 100;
  int max_connections = 256;
};

// What the layer answers by itself (before the library sees a request): the status and the
// body for the given request target.
struct Refusal {
  std::string content_type;
  std::string body;
};
using RefusalWriter = std::function<Refusal(int status, std::string_view target)>;

class GuardedServer : public httplib::Server {
 public:
  GuardedServer(ConnectionLimits limits, RefusalWriter refusal);
  ~GuardedServer() override;

  // Ends every connection's waits and the accept loop; safe before the loop has started.
  void halt();
  // The library listens with a backlog of 5, so a burst of clients waits out SYN retries;
  // call after binding.
  void widen_backlog();
  int open_connections() const { return open_.load(); }
  // Body bytes read so far for the request this thread is answering (for the request log).
  static std::uint64_t current_body_bytes();

 private:
  bool process_and_close_socket(socket_t sock) override;
  void serve(Connection& connection);
  void refuse(Connection& connection, int status, std::string_view target);

  ConnectionLimits limits_;
  RefusalWriter refusal_;
  StopSignal stop_;
  std::atomic<int> open_{0};
};

}  // namespace morlix::render::http
