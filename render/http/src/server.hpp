#pragma once
// The listening socket and the threads that serve its connections (Asio): one thread moves every
// connection's bytes, a pool answers the requests (which may block on the job store), connections
// over the cap are refused at once, and halt() ends every wait, the slow clients' included.
#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/thread_pool.hpp>
#include <string>

#include "exchange.hpp"
#include "morlix/render/result.hpp"

namespace morlix::render::http {

class Server {
 public:
  Server(ConnectionLimits limits, Routes& routes);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // The port bound (a free one for port 0), or why not.
  Result<int> bind(const std::string& host, int port);
  // Serves until halt(); returns at once when halted before.
  void run();
  void halt();
  int open_connections() const { return open_.load(); }

 private:
  void accept();

  ConnectionLimits limits_;
  Routes& routes_;
  std::atomic<int> open_{0};
  boost::asio::thread_pool answers_;
  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor acceptor_;
};

}  // namespace morlix::render::http
