#include "session.hpp"

#include <algorithm>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/status.hpp>

#include "morlix/render/core/ascii.hpp"
#include "morlix/render/core/event_log.hpp"

namespace morlix::render::http {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kReadBytes = 16 * 1024;

std::string_view reason_phrase(int status) {
  const auto text = beast::http::obsolete_reason(static_cast<beast::http::status>(status));
  return text.empty() ? std::string_view("Unknown") : std::string_view(text.data(), text.size());
}

bool has_header(const Answer& answer, std::string_view name) {
  return std::any_of(answer.headers.begin(), answer.headers.end(), [&](const auto& field) {
    return core::equals_ignore_case(field.first, name);
  });
}

}  // namespace

Session::Session(asio::ip::tcp::socket socket, const ConnectionLimits& limits, Routes& routes,
                 asio::thread_pool& answers, std::atomic<int>& open)
    : socket_(std::move(socket)),
      deadline_(socket_.get_executor()),
      limits_(limits),
      routes_(routes),
      answers_(answers),
      open_(open) {
  open_.fetch_add(1);
}

Session::~Session() { open_.fetch_sub(1); }

void Session::start(bool over_cap) {
  // An answer's head and body may leave in separate writes; without this the second waits
  // for the client's delayed ACK, about 40 ms, on every kept-alive request.
  beast::error_code ignored;
  socket_.set_option(asio::ip::tcp::no_delay(true), ignored);
  // Answers are first tried from the pool without waiting (see answer()).
  socket_.non_blocking(true, ignored);
  if (over_cap) return refuse(Refused::busy);
  next_request();
}

void Session::arm(Clock::time_point when) {
  expired_ = false;
  deadline_.expires_at(when);
  deadline_.async_wait([self = weak_from_this()](const beast::error_code&) {
    const auto session = self.lock();
    // A wait that ended because the deadline moved is not a timeout.
    if (!session || Clock::now() < session->deadline_.expiry()) return;
    session->expired_ = true;
    beast::error_code ignored;
    session->socket_.cancel(ignored);
  });
}

void Session::close() {
  deadline_.cancel();
  beast::error_code ignored;
  socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
  socket_.close(ignored);
}

void Session::next_request() {
  parser_.emplace(limits_.head);
  request_ = {};
  // A new connection has the whole head timeout from its start; a kept-alive one first waits
  // for a byte of its next request, unless the client sent it ahead.
  heard_ = buffer_.size() > 0;
  const bool fresh = served_ == 0 || heard_;
  arm(Clock::now() + (fresh ? limits_.head_timeout : limits_.keep_alive_timeout));
  read_head();
}

bool Session::feed() {
  auto bytes = std::string_view(static_cast<const char*>(buffer_.data().data()), buffer_.size());
  if (!parser_->got_some()) {
    // Empty lines before a request line are tolerated, as clients send them after a body.
    std::size_t skipped = 0;
    while (bytes.substr(skipped).starts_with("\r\n")) skipped += 2;
    buffer_.consume(skipped);
    bytes.remove_prefix(skipped);
  }
  if (bytes.empty()) return true;
  const auto used = parser_->feed(bytes);
  if (!used) {
    refuse(used.error());
    return false;
  }
  buffer_.consume(*used);
  return true;
}

void Session::read_head() {
  if (!feed()) return;
  if (parser_->is_header_done()) return on_head();
  socket_.async_read_some(buffer_.prepare(kReadBytes),
                          [self = shared_from_this()](const beast::error_code& ec, std::size_t n) {
                            self->on_head_bytes(ec, n);
                          });
}

void Session::on_head_bytes(const beast::error_code& ec, std::size_t count) {
  if (ec) {
    // Silence before the first byte ends the connection without a word; a head that stopped
    // halfway hears why.
    if (expired_ && heard_) return refuse(Refused::head_timed_out);
    return close();
  }
  buffer_.commit(count);
  if (!heard_) {
    heard_ = true;
    if (served_ > 0) arm(Clock::now() + limits_.head_timeout);
  }
  read_head();
}

void Session::on_head() {
  request_.head = parser_->head();
  const std::string_view target = request_.head.target;
  request_.path = percent_decoded(target.substr(0, target.find('?')));
  beast::error_code unknown;
  const auto peer = socket_.remote_endpoint(unknown);
  if (!unknown) {
    request_.remote_address = peer.address().to_string();
    if (peer.address().is_v6() && peer.address().to_v6().is_v4_mapped())
      request_.remote_address = peer.address().to_v6().to_v4().to_string();
  }
  if (const auto refused = routes_.admit(request_)) return refuse(*refused);
  if (!request_.head.has_body()) return on_body();
  // Bytes of a body nobody reads would be taken for the next request: the connection ends.
  if (!routes_.takes_body(request_)) return answer(true);
  upload_deadline_ = Clock::now() + limits_.upload_deadline;
  parser_->eager(true);
  const auto expect = request_.head.field("Expect");
  if (!expect || !core::equals_ignore_case(*expect, "100-continue") ||
      request_.head.version != "HTTP/1.1")
    return read_body();
  // The client sends its body only now: it heard of any refusal before sending a byte of it.
  out_ = "HTTP/1.1 100 Continue\r\n\r\n";
  arm(Clock::now() + limits_.write_timeout);
  asio::async_write(socket_, asio::buffer(out_),
                    [self = shared_from_this()](const beast::error_code& ec, std::size_t) {
                      if (ec) return self->close();
                      self->read_body();
                    });
}

void Session::read_body() {
  if (!feed()) return;
  if (parser_->is_done()) return on_body();
  arm(std::min(Clock::now() + limits_.read_timeout, upload_deadline_));
  socket_.async_read_some(buffer_.prepare(kReadBytes),
                          [self = shared_from_this()](const beast::error_code& ec, std::size_t n) {
                            self->on_body_bytes(ec, n);
                          });
}

void Session::on_body_bytes(const beast::error_code& ec, std::size_t count) {
  if (ec) {
    if (expired_) return refuse(Refused::body_timed_out);
    return close();
  }
  buffer_.commit(count);
  if (Clock::now() > upload_deadline_) return refuse(Refused::body_timed_out);
  read_body();
}

void Session::on_body() {
  request_.body = parser_->take_body();
  const bool last = !request_.head.keep_alive || served_ + 1 >= limits_.keep_alive_requests;
  answer(last);
}

void Session::answer(bool close) {
  // No deadline runs while the routes answer; the answer's write sets its own.
  deadline_.expires_at(Clock::time_point::max());
  asio::post(answers_, [self = shared_from_this(), close] {
    self->prepare(self->routes_.answer(self->request_), close);
    // Most answers fit the socket's buffer: sent from here, the client has its answer without
    // waiting for the socket thread; whatever is left goes the usual way.
    std::size_t sent = 0;
    if (!self->answer_.video) {
      beast::error_code would_block;
      sent = self->socket_.write_some(asio::buffer(self->out_), would_block);
    }
    asio::post(self->socket_.get_executor(), [self, sent] { self->write_from(sent); });
  });
}

void Session::refuse(Refused reason) {
  const RefusalFacts fact = facts(reason);
  core::log_event("http_refused",
                  {{"status", static_cast<long long>(fact.status)}, {"code", fact.code}});
  send(routes_.refusal(reason, request_.path.empty() ? "/" : request_.path), true);
}

void Session::send(Answer answer, bool close) {
  prepare(std::move(answer), close);
  write_from(0);
}

void Session::prepare(Answer answer, bool close) {
  answer_ = std::move(answer);
  close_ = close;
  head_only_ = request_.head.method == "HEAD";
  video_sent_ = 0;
  const std::uint64_t length = answer_.video ? answer_.video_length : answer_.body.size();
  out_ = "HTTP/1.1 " + std::to_string(answer_.status) + " " +
         std::string(reason_phrase(answer_.status)) + "\r\n";
  for (const auto& [name, value] : answer_.headers) {
    if (core::equals_ignore_case(name, "Content-Length") ||
        core::equals_ignore_case(name, "Connection"))
      continue;
    out_.append(name).append(": ").append(value).append("\r\n");
  }
  if (!answer_.content_type.empty() && !has_header(answer_, "Content-Type"))
    out_.append("Content-Type: ").append(answer_.content_type).append("\r\n");
  if (!has_header(answer_, "X-Content-Type-Options")) out_ += "X-Content-Type-Options: nosniff\r\n";
  out_ += "Content-Length: " + std::to_string(length) + "\r\n";
  if (close_)
    out_ += "Connection: close\r\n";
  else if (request_.head.version == "HTTP/1.0")
    out_ += "Connection: keep-alive\r\n";
  out_ += "\r\n";
  if (!head_only_ && !answer_.video) out_ += answer_.body;
}

void Session::write_from(std::size_t sent) {
  if (sent >= out_.size()) return after_write({});
  arm(Clock::now() + limits_.write_timeout);
  asio::async_write(socket_, asio::buffer(out_) + sent,
                    [self = shared_from_this()](const beast::error_code& ec, std::size_t) {
                      self->after_write(ec);
                    });
}

void Session::send_piece() {
  // The piece is read on the pool (the video may live in the job store): one piece at a time,
  // so a download holds at most one piece, wherever the video lives.
  asio::post(answers_, [self = shared_from_this()] {
    const std::uint64_t left = self->answer_.video_length - self->video_sent_;
    const auto size =
        static_cast<std::size_t>(std::min<std::uint64_t>(left, core::kVideoPieceBytes));
    auto piece = self->answer_.video->read(self->answer_.video_offset + self->video_sent_, size);
    asio::post(self->socket_.get_executor(), [self, size, piece = std::move(piece)] {
      if (!piece || piece->size() != size) {
        // The head is already sent: all that is left is to end the connection short.
        core::log_event(
            "download_cut",
            {{"reason", std::string_view(piece ? "short read" : piece.error().detail)}});
        return self->close();
      }
      self->video_sent_ += size;
      self->arm(Clock::now() + self->limits_.write_timeout);
      asio::async_write(
          self->socket_, asio::buffer(piece->data(), piece->size()),
          [self](const beast::error_code& ec, std::size_t) { self->after_write(ec); });
    });
  });
}

void Session::after_write(const beast::error_code& ec) {
  if (ec) return close();
  if (answer_.video && !head_only_ && video_sent_ < answer_.video_length) return send_piece();
  answer_ = {};
  if (close_) return linger();
  ++served_;
  next_request();
}

void Session::linger() {
  // Stop sending, then read and drop what the client still sends for a moment, so it sees the
  // answer instead of a reset.
  beast::error_code ignored;
  socket_.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
  arm(Clock::now() + std::chrono::milliseconds(2000));
  drain();
}

void Session::drain() {
  socket_.async_read_some(asio::buffer(sink_),
                          [self = shared_from_this()](const beast::error_code& ec, std::size_t) {
                            if (ec) return self->close();
                            self->drain();
                          });
}

}  // namespace morlix::render::http
