#pragma once
// A bare TCP client for tests that speak HTTP the way a hostile or broken client would.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace morlix::render::testing {

class RawClient {
 public:
  explicit RawClient(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~RawClient() {
    if (fd_ >= 0) ::close(fd_);
  }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool connected() const { return connected_; }
  bool send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
  }
  // Everything the server sends until it closes the connection or `timeout` passes.
  // `closed()` then says which of the two ended it.
  std::string read_all(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::string out;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now())
                            .count();
      if (left <= 0) return out;
      pollfd fds{fd_, POLLIN, 0};
      if (::poll(&fds, 1, static_cast<int>(left)) <= 0) continue;
      char buffer[16 * 1024];
      const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
      if (got <= 0) {
        closed_ = true;
        return out;
      }
      out.append(buffer, static_cast<std::size_t>(got));
    }
  }
  bool closed() const { return closed_; }
  int local_port() const {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
  }

 private:
  int fd_;
  bool connected_ = false;
  bool closed_ = false;
};

// How many answers a byte stream holds: each is a head, then Content-Length bytes of body.
inline int count_answers(std::string_view bytes) {
  int count = 0;
  while (bytes.starts_with("HTTP/1.1 ")) {
    const auto end = bytes.find("\r\n\r\n");
    if (end == std::string_view::npos) break;
    ++count;
    std::size_t length = 0;
    const auto field = bytes.substr(0, end).find("Content-Length: ");
    if (field != std::string_view::npos)
      length = std::stoul(std::string(bytes.substr(field + 16, 12)));
    bytes.remove_prefix(std::min(bytes.size(), end + 4 + length));
  }
  return count;
}

inline int port_of(int fd, bool peer) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  auto* raw = reinterpret_cast<sockaddr*>(&address);
  if ((peer ? ::getpeername(fd, raw, &length) : ::getsockname(fd, raw, &length)) != 0 ||
      address.sin_family != AF_INET)
    return -1;
  return ntohs(address.sin_port);
}

// Whether the server (in this process) set TCP_NODELAY on the socket it accepted from `client`:
// the server's end is the descriptor here whose local port is the server's and whose peer is
// the client. Nothing when no such socket is open.
inline std::optional<bool> accepted_socket_nodelay(int server_port, const RawClient& client) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    const int fd = std::stoi(entry.path().filename().string());
    if (port_of(fd, false) != server_port || port_of(fd, true) != client.local_port()) continue;
    int on = 0;
    socklen_t length = sizeof on;
    if (::getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, &length) != 0) return std::nullopt;
    return on != 0;
  }
  return std::nullopt;
}

}  // namespace morlix::render::testing
