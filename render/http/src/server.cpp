#include "server.hpp"

#include <sys/socket.h>

#include <boost/asio/strand.hpp>
#include <memory>

#include "session.hpp"

namespace morlix::render::http {

namespace asio = boost::asio;

Server::Server(ConnectionLimits limits, Routes& routes)
    : limits_(std::move(limits)),
      routes_(routes),
      answers_(static_cast<std::size_t>(limits_.answer_threads)),
      io_(1),
      acceptor_(io_) {}

Server::~Server() {
  halt();
  // An answer under way may still post its result to a connection.
  answers_.join();
}

Result<int> Server::bind(const std::string& host, int port) {
  boost::system::error_code ec;
  const auto address = asio::ip::make_address(host == "localhost" ? "127.0.0.1" : host, ec);
  if (ec) return fail(ErrorCode::internal, "Could not listen on " + host + ": not an IP address.");
  const asio::ip::tcp::endpoint endpoint(address, static_cast<unsigned short>(port));
  acceptor_.open(endpoint.protocol(), ec);
  if (!ec) acceptor_.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor_.bind(endpoint, ec);
  // A burst of clients must not wait out SYN retries behind a short backlog.
  if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    return fail(ErrorCode::internal, "Could not listen on " + host + ":" + std::to_string(port) +
                                         " (" + ec.message() + ").");
  }
  accept();
  return acceptor_.local_endpoint().port();
}

void Server::accept() {
  acceptor_.async_accept(asio::make_strand(io_), [this](const boost::system::error_code& ec,
                                                        asio::ip::tcp::socket socket) {
    if (ec) {
      if (!acceptor_.is_open() || io_.stopped()) return;
      if (ec == asio::error::bad_descriptor || ec == asio::error::invalid_argument) return;
      return accept();  // a client that left before it was taken, or no descriptor left now
    }
    const bool over_cap = open_.load() >= limits_.max_connections;
    std::make_shared<Session>(std::move(socket), limits_, routes_, answers_, open_)
        ->start(over_cap);
    accept();
  });
}

// One thread for the sockets: more would hand every completion between threads, which cost
// three quarters of the requests per second when measured.
void Server::run() { io_.run(); }

void Server::halt() {
  // Shutting the listening socket down ends the pending accept from any thread at once; the
  // stop then ends every connection's wait.
  if (acceptor_.is_open()) ::shutdown(acceptor_.native_handle(), SHUT_RDWR);
  io_.stop();
  answers_.stop();
}

}  // namespace morlix::render::http
