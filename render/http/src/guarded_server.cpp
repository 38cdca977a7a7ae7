#include "guarded_server.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "morlix/render/core/event_log.hpp"

namespace morlix::render::http {
namespace {

thread_local const RequestStream* current_request = nullptr;

std::string_view reason_phrase(int status) {
  switch (status) {
    case 400:
      return "Bad Request";
    case 408:
      return "Request Timeout";
    case 413:
      return "Payload Too Large";
    case 414:
      return "URI Too Long";
    case 431:
      return "Request Header Fields Too Large";
    case 501:
      return "Not Implemented";
    case 503:
      return "Service Unavailable";
    case 505:
      return "HTTP Version Not Supported";
    default:
      return "Error";
  }
}

// Threads made as connections need them, up to a cap, and kept for the next ones: a slow
// client holds one thread, never the thread another client needs.
class ConnectionThreads : public httplib::TaskQueue {
 public:
  explicit ConnectionThreads(std::size_t max_threads) : max_threads_(max_threads) {}
  ~ConnectionThreads() override { shutdown(); }

  void enqueue(std::function<void()> fn) override {
    {
      const std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(fn));
      if (idle_ < tasks_.size() && threads_.size() < max_threads_)
        threads_.emplace_back([this] { work(); });
    }
    changed_.notify_one();
  }

  void shutdown() override {
    {
      const std::lock_guard lock(mutex_);
      if (closing_ && threads_.empty()) return;
      closing_ = true;
    }
    changed_.notify_all();
    for (auto& thread : threads_) thread.join();
    threads_.clear();
  }

 private:
  void work() {
    std::unique_lock lock(mutex_);
    while (true) {
      ++idle_;
      changed_.wait(lock, [&] { return closing_ || !tasks_.empty(); });
      --idle_;
      if (tasks_.empty()) return;  // closing, and nothing left to answer
      auto task = std::move(tasks_.front());
      tasks_.pop_front();
      lock.unlock();
      task();
      lock.lock();
    }
  }

  std::size_t max_threads_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> tasks_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  bool closing_ = false;
};

struct CurrentRequest {
  explicit CurrentRequest(const RequestStream& stream) { current_request = &stream; }
  ~CurrentRequest() { current_request = nullptr; }
  CurrentRequest(const CurrentRequest&) = delete;
  CurrentRequest& operator=(const CurrentRequest&) = delete;
};

}  // namespace

GuardedServer::GuardedServer(ConnectionLimits limits, RefusalWriter refusal)
    : limits_(std::move(limits)), refusal_(std::move(refusal)) {
  // A few threads more than connections, so connections over the cap are refused at once.
  set_keep_alive_max_count(static_cast<std::size_t>(limits_.keep_alive_requests));
  set_keep_alive_timeout(
      std::chrono::duration_cast<std::chrono::seconds>(limits_.keep_alive_timeout).count());
  new_task_queue = [max = static_cast<std::size_t>(limits_.max_connections) + 8] {
    return new ConnectionThreads(max);
  };
}

GuardedServer::~GuardedServer() { halt(); }

void GuardedServer::halt() {
  stop_.raise();
  const socket_t listening = svr_sock_.exchange(INVALID_SOCKET);
  if (listening != INVALID_SOCKET) {
    ::shutdown(listening, SHUT_RDWR);
    ::close(listening);
  }
}

void GuardedServer::widen_backlog() {
  const socket_t listening = svr_sock_.load();
  if (listening != INVALID_SOCKET) ::listen(listening, SOMAXCONN);
}

std::uint64_t GuardedServer::current_body_bytes() {
  return current_request == nullptr ? 0 : current_request->body_bytes_read();
}

bool GuardedServer::process_and_close_socket(socket_t sock) {
  // An answer leaves in two writes (head, then body); without this the body of every answer on
  // a kept-alive connection waits for the client's delayed ACK, about 40 ms.
  const int on = 1;
  ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  Connection connection(sock, stop_);
  if (open_.fetch_add(1) >= limits_.max_connections) {
    refuse(connection, 503, "/");
  } else {
    serve(connection);
  }
  open_.fetch_sub(1);
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  return true;
}

void GuardedServer::refuse(Connection& connection, int status, std::string_view target) {
  const Refusal answer = refusal_(status, target);
  std::string text = "HTTP/1.1 " + std::to_string(status) + " " +
                     std::string(reason_phrase(status)) +
                     "\r\nContent-Type: " + answer.content_type +
                     "\r\nContent-Length: " + std::to_string(answer.body.size()) +
                     "\r\nConnection: close\r\nCache-Control: no-store\r\n"
                     "X-Content-Type-Options: nosniff\r\n\r\n" +
                     answer.body;
  core::log_event("http_refused", {{"status", static_cast<long long>(status)}});
  if (connection.write(text.data(), text.size(), limits_.write_timeout))
    connection.linger(std::chrono::milliseconds(2000));
}

void GuardedServer::serve(Connection& connection) {
  for (int served = 0; served < limits_.keep_alive_requests; ++served) {
    // A new connection has the whole head timeout; a kept-alive one first waits for a byte.
    auto deadline = SteadyClock::now() + limits_.head_timeout;
    if (served > 0) {
      if (connection.await_bytes(SteadyClock::now() + limits_.keep_alive_timeout) != Wait::ready)
        return;
      deadline = SteadyClock::now() + limits_.head_timeout;
    }
    std::size_t head_end = 0;
    while (true) {
      const auto end = find_head_end(connection.buffered(), limits_.head);
      if (!end) return refuse(connection, http_status(end.error().code), "/");
      if (*end) {
        head_end = **end;
        break;
      }
      const Wait waited = connection.fill(deadline);
      if (waited == Wait::timed_out) {
        if (connection.buffered().empty() && served == 0) return;  // never said anything
        return refuse(connection, 408, "/");
      }
      if (waited != Wait::ready) return;
    }
    const auto head = parse_request_head(connection.buffered().substr(0, head_end), limits_.head);
    if (!head) {
      // The target, when there is one, picks the shape of the answer (JSON under /api/).
      const std::string_view text = connection.buffered();
      const auto space = text.find(' ');
      const std::string_view target =
          space == std::string_view::npos
              ? "/"
              : text.substr(space + 1, text.find(' ', space + 1) - space - 1);
      return refuse(connection, http_status(head.error().code), target.substr(0, 64));
    }
    connection.consume(head_end);

    // A chunked body is bounded by the cap plus its framing; a sized one by its length.
    const std::uint64_t budget =
        head->chunked ? limits_.head.max_body_bytes + 64 * 1024 : head->content_length;
    const bool last = !head->keep_alive || served + 1 == limits_.keep_alive_requests ||
                      head->chunked || stop_.raised();
    RequestStream stream(connection, library_head(*head), budget, limits_.read_timeout,
                         limits_.write_timeout);
    bool closed_by_client = false;
    bool answered = false;
    {
      const CurrentRequest current(stream);
      answered = process_request(stream, last, closed_by_client, nullptr);
    }
    // Bytes of a body nobody read would be taken for the next request: the connection ends.
    const bool body_left = !head->chunked && stream.body_bytes_read() < head->content_length;
    if (!answered || last || closed_by_client || body_left) return;
  }
}

}  // namespace morlix::render::http
