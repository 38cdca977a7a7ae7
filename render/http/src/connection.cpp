/*
 * Every wait here polls the client socket and the stop signal's eventfd together, so raising the
 * stop ends any wait at once. Connection keeps one read buffer across requests, with start_
 * marking how much is consumed: fill appends to it, consume advances start_, and read empties it
 * before touching the socket. RequestStream gives the library the checked head from its own string
 * first, then body bytes from the Connection, capped at the budget. endpoint and is_loopback turn
 * socket addresses into text.
 */
#include "connection.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace morlix::render::http {
namespace {

// A deadline already past gives 0, so poll returns at once; anything beyond 60 s is cut to 60 000,
// and wait_for then checks the real deadline and polls again.
int milliseconds_until(SteadyClock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

// Polls the socket for `events` and the stop signal together.
Wait wait_for(int fd, short events, const StopSignal& stop, SteadyClock::time_point deadline) {
  // The stop is checked before each poll and wins over a ready socket. EINTR retries; any other
  // poll failure reads as closed.
  while (true) {
    if (stop.raised()) return Wait::stopped;
    pollfd fds[2] = {{fd, events, 0}, {stop.fd(), POLLIN, 0}};
    const int ready = ::poll(fds, 2, milliseconds_until(deadline));
    if (ready < 0) {
      if (errno == EINTR) continue;
      return Wait::closed;
    }
    if ((fds[1].revents & POLLIN) != 0) return Wait::stopped;
    if (ready == 0) {
      if (SteadyClock::now() >= deadline) return Wait::timed_out;
      continue;
    }
    // Hang-up and error count as ready, so the caller's next recv or send reports the closure
    // instead of waiting on.
    if ((fds[0].revents & (events | POLLHUP | POLLERR)) != 0) return Wait::ready;
  }
}

// Leaves ip and port unchanged if the socket call fails; for a family other than IPv4 or IPv6, ip
// becomes empty and port is left as it was.
void endpoint(int fd, bool peer, std::string& ip, int& port) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  auto* raw = reinterpret_cast<sockaddr*>(&address);
  if ((peer ? ::getpeername(fd, raw, &length) : ::getsockname(fd, raw, &length)) != 0) return;
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
    ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
    port = ntohs(v4->sin_port);
  } else if (address.ss_family == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
    ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
    port = ntohs(v6->sin6_port);
  }
  ip = text;
}

}  // namespace

// raise only ever adds to this counter and nothing here reads it back, so once raised it stays
// readable for every later poll.
StopSignal::StopSignal() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
StopSignal::~StopSignal() {
  if (fd_ >= 0) ::close(fd_);
}
void StopSignal::raise() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto written = ::write(fd_, &one, sizeof one);
}
bool StopSignal::raised() const {
  pollfd fds{fd_, POLLIN, 0};
  return ::poll(&fds, 1, 0) > 0;
}

Wait Connection::wait_readable(SteadyClock::time_point deadline) const {
  return wait_for(fd_, POLLIN, stop_, deadline);
}

Wait Connection::fill(SteadyClock::time_point deadline) {
  const Wait waited = wait_readable(deadline);
  if (waited != Wait::ready) return waited;
  // A buffer whose bytes were all consumed is emptied before appending, so it does not grow across
  // kept-alive requests.
  if (start_ > 0 && start_ == buffer_.size()) buffer_.clear(), start_ = 0;
  char chunk[16 * 1024];
  const ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
  // A recv of 0, the client's orderly close, ends as closed just like an error.
  if (got <= 0) return Wait::closed;
  buffer_.append(chunk, static_cast<std::size_t>(got));
  return Wait::ready;
}

Wait Connection::await_bytes(SteadyClock::time_point deadline) {
  if (!buffered().empty()) return Wait::ready;
  return fill(deadline);
}

void Connection::consume(std::size_t count) {
  // count is clamped to what is buffered. Consumed bytes are dropped only when all are gone or
  // once more than 64 KiB lie before start_, so a run of small consumes does not shift the buffer
  // each time.
  start_ += std::min(count, buffer_.size() - start_);
  if (start_ == buffer_.size()) {
    buffer_.clear();
    start_ = 0;
  } else if (start_ > 64 * 1024) {
    buffer_.erase(0, start_);
    start_ = 0;
  }
}

long Connection::read(char* out, std::size_t size, SteadyClock::time_point deadline) {
  if (size == 0) return 0;
  if (buffered().empty()) {
    // Large reads go straight to the caller; the buffer only keeps what was read ahead.
    if (wait_readable(deadline) != Wait::ready) return -1;
    // 0 means the client closed; -1 covers a failed wait (timeout, stop, poll failure) and a recv
    // error.
    const ssize_t got = ::recv(fd_, out, size, 0);
    return got < 0 ? -1 : static_cast<long>(got);
  }
  const std::size_t count = std::min(size, buffered().size());
  std::copy_n(buffered().data(), count, out);
  consume(count);
  return static_cast<long>(count);
}

bool Connection::write(const char* data, std::size_t size, std::chrono::milliseconds timeout) {
  while (size > 0) {
    // Each wait gets a fresh timeout, so a client that keeps taking bytes may take longer than
    // timeout overall. MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE.
    if (wait_for(fd_, POLLOUT, stop_, SteadyClock::now() + timeout) != Wait::ready) return false;
    const ssize_t sent = ::send(fd_, data, size, MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return false;
    }
    data += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

void Connection::linger(std::chrono::milliseconds how_long) {
  ::shutdown(fd_, SHUT_WR);
  const auto deadline = SteadyClock::now() + how_long;
  char sink[16 * 1024];
  while (wait_readable(deadline) == Wait::ready) {
    if (::recv(fd_, sink, sizeof sink, 0) <= 0) break;
  }
}

RequestStream::RequestStream(Connection& connection, std::string head, std::uint64_t body_budget,
                             std::chrono::milliseconds read_timeout,
                             std::chrono::milliseconds write_timeout)
    : connection_(connection),
      head_(std::move(head)),
      body_budget_(body_budget),
      read_timeout_(read_timeout),
      write_timeout_(write_timeout) {}

bool RequestStream::is_readable() const {
  // True without waiting when head bytes remain or bytes are buffered; only otherwise does it wait
  // up to read_timeout.
  return head_read_ < head_.size() || !connection_.buffered().empty() ||
         wait_for(connection_.fd(), POLLIN, connection_.stop(),
                  SteadyClock::now() + read_timeout_) == Wait::ready;
}

bool RequestStream::is_writable() const {
  return wait_for(connection_.fd(), POLLOUT, connection_.stop(),
                  SteadyClock::now() + write_timeout_) == Wait::ready;
}

ssize_t RequestStream::read(char* ptr, size_t size) {
  if (head_read_ < head_.size()) {
    const std::size_t count = std::min(size, head_.size() - head_read_);
    std::copy_n(head_.data() + head_read_, count, ptr);
    head_read_ += count;
    return static_cast<ssize_t>(count);
  }
  // body_read_ counts body bytes only. With a budget of 100 and 100 read, this call fails and
  // marks over budget; with 60 read and size 4096, at most 40 are asked for below.
  if (body_read_ >= body_budget_) {
    over_budget_ = true;
    return -1;  // the library only asks past the end of a body it cannot bound itself
  }
  const auto allowed =
      static_cast<std::size_t>(std::min<std::uint64_t>(size, body_budget_ - body_read_));
  const long got = connection_.read(ptr, allowed, SteadyClock::now() + read_timeout_);
  if (got > 0) body_read_ += static_cast<std::uint64_t>(got);
  return got;
}

ssize_t RequestStream::write(const char* ptr, size_t size) {
  return connection_.write(ptr, size, write_timeout_) ? static_cast<ssize_t>(size) : -1;
}

void RequestStream::get_remote_ip_and_port(std::string& ip, int& port) const {
  endpoint(connection_.fd(), true, ip, port);
}
void RequestStream::get_local_ip_and_port(std::string& ip, int& port) const {
  endpoint(connection_.fd(), false, ip, port);
}

bool is_loopback(std::string_view address) {
  if (address.starts_with("::ffff:")) address.remove_prefix(7);
  if (address == "::1") return true;
  in_addr v4{};
  const std::string text(address);
  return ::inet_pton(AF_INET, text.c_str(), &v4) == 1 && (ntohl(v4.s_addr) >> 24) == 127;
}

}  // namespace morlix::render::http
