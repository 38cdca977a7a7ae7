#pragma once
// One HTTP/1.x request as it arrives: Beast's parser finds the head and the body's framing,
// and this layer adds the checks a front must make before trusting either (one Content-Length
// of digits only, one Host, no folded fields, caps on lines and fields, the absolute form).
#include <boost/beast/http/basic_parser.hpp>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "refusal.hpp"

namespace morlix::render::http {

struct HeadLimits {
  std::size_t max_head_bytes = 32 * 1024;  // request line and every field together
  std::size_t max_line_bytes = 8 * 1024;   // one line, the request target included
  std::size_t max_fields = 100;
  std::uint64_t max_body_bytes = 0;  // a larger body, declared or received, is refused
};

struct RequestHead {
  std::string method;
  std::string target;   // origin form: the path and query
  std::string version;  // "HTTP/1.1" or "HTTP/1.0"
  std::vector<std::pair<std::string, std::string>> fields;
  std::uint64_t content_length = 0;
  bool chunked = false;
  bool keep_alive = true;  // what the client asked for

  std::optional<std::string_view> field(std::string_view name) const;  // case-insensitive
  bool has_body() const { return chunked || content_length > 0; }
};

class RequestParser final : public boost::beast::http::basic_parser<true> {
 public:
  explicit RequestParser(const HeadLimits& limits);

  // Takes what it can of `bytes` and says how much it used; a head or body that is not
  // complete yet uses nothing and is not a failure.
  std::expected<std::size_t, Refused> feed(std::string_view bytes);
  const RequestHead& head() const { return head_; }
  std::string take_body() { return std::move(body_); }
  std::uint64_t body_bytes() const { return body_.size(); }

 private:
  void on_request_impl(boost::beast::http::verb, boost::beast::string_view method,
                       boost::beast::string_view target, int version,
                       boost::beast::error_code& ec) override;
  void on_response_impl(int, boost::beast::string_view, int, boost::beast::error_code& ec) override;
  void on_field_impl(boost::beast::http::field, boost::beast::string_view name,
                     boost::beast::string_view value, boost::beast::error_code& ec) override;
  void on_header_impl(boost::beast::error_code& ec) override;
  void on_body_init_impl(const boost::optional<std::uint64_t>&,
                         boost::beast::error_code&) override {}
  std::size_t on_body_impl(boost::beast::string_view body, boost::beast::error_code& ec) override;
  void on_chunk_header_impl(std::uint64_t, boost::beast::string_view,
                            boost::beast::error_code&) override {}
  std::size_t on_chunk_body_impl(std::uint64_t, boost::beast::string_view body,
                                 boost::beast::error_code& ec) override;
  void on_finish_impl(boost::beast::error_code&) override {}

  // Stops the parse with our own reason, which wins over the error Beast reports for it.
  void refuse(Refused reason, boost::beast::error_code& ec);
  std::size_t take(boost::beast::string_view piece, boost::beast::error_code& ec);

  HeadLimits limits_;
  RequestHead head_;
  std::string body_;
  std::optional<Refused> refused_;
  bool saw_length_ = false;
  int hosts_ = 0;
};

// A whole head at once (tests and fuzzing read heads this way).
std::expected<RequestHead, Refused> parse_request_head(std::string_view head,
                                                       const HeadLimits& limits);

}  // namespace morlix::render::http
