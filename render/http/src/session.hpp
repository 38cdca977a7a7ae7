#pragma once
// One client connection: heads read against a whole-head deadline, bodies against a silence
// timeout and an upload deadline, pipelined bytes kept for the next request, answers written
// against a write timeout.
#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <memory>
#include <optional>

#include "exchange.hpp"

namespace morlix::render::http {

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(boost::asio::ip::tcp::socket socket, const ConnectionLimits& limits, Routes& routes,
          boost::asio::thread_pool& answers, std::atomic<int>& open);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Serves the connection, or refuses it when `over_cap`.
  void start(bool over_cap);

 private:
  void next_request();
  void read_head();
  void on_head_bytes(const boost::beast::error_code& ec, std::size_t count);
  void on_head();
  void read_body();
  void on_body_bytes(const boost::beast::error_code& ec, std::size_t count);
  void on_body();
  // Has the routes answer on the pool, then sends the answer from the connection's strand.
  void answer(bool close);
  void send(Answer answer, bool close);
  void prepare(Answer answer, bool close);
  void write_from(std::size_t sent);
  void send_piece();
  void after_write(const boost::beast::error_code& ec);
  void refuse(Refused reason);
  void linger();
  void drain();
  // Feeds buffered bytes to the parser; false when the request was refused.
  bool feed();
  void arm(std::chrono::steady_clock::time_point when);
  void close();

  boost::asio::ip::tcp::socket socket_;
  // One deadline at a time (the head's, a body read's, a write's); when it passes, the pending
  // operation is cancelled and `expired_` says why it ended.
  boost::asio::steady_timer deadline_;
  bool expired_ = false;
  const ConnectionLimits& limits_;
  Routes& routes_;
  boost::asio::thread_pool& answers_;
  std::atomic<int>& open_;
  boost::beast::flat_buffer buffer_;
  std::optional<RequestParser> parser_;
  Request request_;
  int served_ = 0;
  bool heard_ = false;  // some byte of this request has arrived
  std::chrono::steady_clock::time_point upload_deadline_;
  // What is being written: the head and text, then the video's pieces.
  std::string out_;
  Answer answer_;
  std::uint64_t video_sent_ = 0;
  bool head_only_ = false;
  bool close_ = false;
  char sink_[4096];
};

}  // namespace morlix::render::http
