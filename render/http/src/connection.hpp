#pragma once
// One client connection: a read buffer kept across requests (so pipelined requests are not
// lost), waits that end at a deadline or when the server stops, and the stream the HTTP
// library reads one request through without ever reading past its body.
#include <httplib.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace morlix::render::http {

using SteadyClock = std::chrono::steady_clock;

// Becomes readable once the server stops, so every wait on a connection ends at once.
class StopSignal {
 public:
  StopSignal();
  ~StopSignal();
  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;
  void raise();
  bool raised() const;
  int fd() const { return fd_; }

 private:
  int fd_;
};

enum class Wait { ready, timed_out, closed, stopped };

class Connection {
 public:
  Connection(int fd, const StopSignal& stop) : fd_(fd), stop_(stop) {}

  // Reads what arrives before `deadline` and appends it to the buffer.
  Wait fill(SteadyClock::time_point deadline);
  // Waits until bytes are buffered or arrive, up to `deadline`.
  Wait await_bytes(SteadyClock::time_point deadline);
  std::string_view buffered() const { return std::string_view(buffer_).substr(start_); }
  void consume(std::size_t count);
  // Copies buffered bytes first, then reads from the socket.
  long read(char* out, std::size_t size, SteadyClock::time_point deadline);
  // Sends everything or fails; each wait for room ends at `timeout` or at the stop.
  bool write(const char* data, std::size_t size, std::chrono::milliseconds timeout);
  // After a refusal: stop sending, then read and drop what the client still sends for a
  // moment, so it sees the answer instead of a reset.
  void linger(std::chrono::milliseconds how_long);
  int fd() const { return fd_; }
  const StopSignal& stop() const { return stop_; }

 private:
  Wait wait_readable(SteadyClock::time_point deadline) const;

  int fd_;
  const StopSignal& stop_;
  std::string buffer_;
  std::size_t start_ = 0;
};

// One request as the library sees it: our checked head, then at most the declared body.
class RequestStream : public httplib::Stream {
 public:
  RequestStream(Connection& connection, std::string head, std::uint64_t body_budget,
                std::chrono::milliseconds read_timeout, std::chrono::milliseconds write_timeout);

  bool is_readable() const override;
  bool is_writable() const override;
  ssize_t read(char* ptr, size_t size) override;
  ssize_t write(const char* ptr, size_t size) override;
  void get_remote_ip_and_port(std::string& ip, int& port) const override;
  void get_local_ip_and_port(std::string& ip, int& port) const override;
  socket_t socket() const override { return connection_.fd(); }

  std::uint64_t body_bytes_read() const { return body_read_; }
  // Whether the body ran past its budget (a chunked body larger than the cap).
  bool over_budget() const { return over_budget_; }

 private:
  Connection& connection_;
  std::string head_;
  std::size_t head_read_ = 0;
  std::uint64_t body_budget_;
  std::uint64_t body_read_ = 0;
  bool over_budget_ = false;
  std::chrono::milliseconds read_timeout_;
  std::chrono::milliseconds write_timeout_;
};

// "127.0.0.1", "::1", "::ffff:127.0.0.1" and the rest of 127.0.0.0/8.
bool is_loopback(std::string_view address);

}  // namespace morlix::render::http
