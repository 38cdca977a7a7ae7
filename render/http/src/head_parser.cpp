/*
 * Adds the checks a front needs on top of Beast's request parser. feed first scans the raw head
 * for bare line ends and folded fields before Beast sees it. Each Beast callback (request line,
 * field, end of head, body piece) tests its part against HeadLimits and records the first refusal
 * in refused_. Beast then stops with a generic error, and feed reports the recorded reason, or
 * maps Beast's own error when no callback refused. The head is built field by field in head_, the
 * body grows in body_, and parse_request_head drives one parser over a complete head.
 */
#include "head_parser.hpp"

#include <boost/asio/buffer.hpp>
#include <boost/beast/http/error.hpp>
#include <cctype>
#include <charconv>

#include "morlix/render/core/ascii.hpp"

namespace morlix::render::http {
namespace {

namespace beast = boost::beast;
using core::equals_ignore_case;

// Field values: visible characters, spaces, tabs and obs-text; no controls.
bool is_field_value(std::string_view s) {
  for (const char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if ((u < 0x20 && c != '\t') || u == 0x7F) return false;
  }
  return true;
}

bool is_target(std::string_view s) {
  if (s.empty()) return false;
  for (const char c : s) {
    const auto u = static_cast<unsigned char>(c);
    // Space, controls, DEL and every byte from 0x7F up end the check, so a target with a raw space
    // or raw UTF-8 is refused; such bytes must arrive percent-encoded.
    if (u <= 0x20 || u >= 0x7F) return false;
  }
  return true;
}

// 1*DIGIT and nothing else: Beast also takes a list of equal lengths, which a proxy in front
// may read differently.
std::optional<std::uint64_t> digits_only_length(std::string_view text) {
  // Nineteen digits at most keep the value below 2^64 (9999999999999999999 <
  // 18446744073709551615), so the unchecked from_chars below cannot overflow; a twentieth digit is
  // refused even where it would fit.
  if (text.empty() || text.size() > 19) return std::nullopt;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint64_t value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// Beast waits for CRLF CRLF, so a head with bare line ends would only end at the deadline;
// folded fields it would join silently. Both are refused at once instead.
bool has_raw_fault(std::string_view bytes) {
  const auto end = bytes.find("\r\n\r\n");
  // With the end found, the cut keeps the final CRLF CRLF and leaves body bytes out; without it,
  // every byte received so far is scanned.
  const std::string_view head = bytes.substr(0, end == std::string_view::npos ? end : end + 4);
  for (std::size_t i = 0; i < head.size(); ++i) {
    const char c = head[i];
    // A LF with no CR before it is a bare line end, as in a head whose lines end in LF alone.
    if (c == '\n' && (i == 0 || head[i - 1] != '\r')) return true;
    // A CR as the last byte received passes, since its LF may still be on the way; a CR followed
    // by anything but LF is refused.
    if (c == '\r' && i + 1 < head.size() && head[i + 1] != '\n') return true;
    // A line that starts with space or tab would continue the previous field.
    if (c == '\n' && i + 1 < head.size() && (head[i + 1] == ' ' || head[i + 1] == '\t'))
      return true;
  }
  return false;
}

struct AbsoluteTarget {
  std::string authority;
  std::string origin_form;  // the path and query
};

// "http://host[:port]/path?query", the form a request through a proxy takes: nothing when the
// target is not one; an empty authority or one with user information is refused.
std::optional<std::expected<AbsoluteTarget, Refused>> absolute_target(std::string_view target) {
  std::size_t scheme = 0;
  if (target.size() >= 7 && equals_ignore_case(target.substr(0, 7), "http://"))
    scheme = 7;
  else if (target.size() >= 8 && equals_ignore_case(target.substr(0, 8), "https://"))
    scheme = 8;
  else
    return std::nullopt;
  const std::string_view rest = target.substr(scheme);
  const auto end = rest.find_first_of("/?#");
  const std::string_view authority = rest.substr(0, end);
  if (authority.empty() || authority.find('@') != std::string_view::npos)
    return std::unexpected(Refused::malformed);
  std::string_view path = end == std::string_view::npos ? std::string_view() : rest.substr(end);
  if (path.starts_with('#')) path = {};
  std::string origin_form = path.starts_with('/') ? std::string() : std::string("/");
  origin_form += path;
  return AbsoluteTarget{std::string(authority), std::move(origin_form)};
}

// "HTTP/2.0" is a version this front does not speak; "FTP" is no version at all.
bool names_other_version(std::string_view bytes) {
  const std::string_view line = bytes.substr(0, bytes.find("\r\n"));
  // With no space on the line rfind gives npos, and npos + 1 wraps to 0, so the whole line is
  // taken as the version.
  const std::string_view version = line.substr(line.rfind(' ') + 1);
  // Exactly "HTTP/", a digit, a dot and a digit: "HTTP/2.0" matches, while "HTTP/10.0" (nine
  // bytes) and "FTP/1.1" do not.
  return version.size() == 8 && version.starts_with("HTTP/") && std::isdigit(version[5]) != 0 &&
         version[6] == '.' && std::isdigit(version[7]) != 0;
}

Refused reason_for(const beast::error_code& ec, std::string_view bytes) {
  if (ec == beast::http::error::header_limit) return Refused::head_too_large;
  if (ec == beast::http::error::body_limit) return Refused::too_large;
  if (ec == beast::http::error::bad_version && names_other_version(bytes))
    return Refused::version_unsupported;
  return Refused::malformed;
}

std::string_view view(beast::string_view s) { return {s.data(), s.size()}; }

}  // namespace

std::optional<std::string_view> RequestHead::field(std::string_view name) const {
  for (const auto& [key, value] : fields) {
    if (equals_ignore_case(key, name)) return std::string_view(value);
  }
  return std::nullopt;
}

RequestParser::RequestParser(const HeadLimits& limits) : limits_(limits) {
  header_limit(static_cast<std::uint32_t>(limits_.max_head_bytes));
  // A zero max_body_bytes sets no limit; boost::none also lifts Beast's own default body limit.
  body_limit(limits_.max_body_bytes > 0 ? boost::optional<std::uint64_t>(limits_.max_body_bytes)
                                        : boost::none);
}

std::expected<std::size_t, Refused> RequestParser::feed(std::string_view bytes) {
  const bool had_head = is_header_done();
  // The raw scan runs only until the head is done; body bytes may hold any octets.
  if (!had_head && has_raw_fault(bytes)) return std::unexpected(Refused::malformed);
  beast::error_code ec;
  const std::size_t used = put(boost::asio::buffer(bytes.data(), bytes.size()), ec);
  // Checked before ec: a callback's refusal comes back from Beast as bad_value, and the recorded
  // reason is the one reported.
  if (refused_) return std::unexpected(*refused_);
  // need_more only means more bytes are wanted, so whatever count was used is reported as success.
  if (ec == beast::http::error::need_more) return used;
  if (ec) return std::unexpected(reason_for(ec, bytes));
  return used;
}

void RequestParser::refuse(Refused reason, beast::error_code& ec) {
  // A later call never replaces the first reason.
  if (!refused_) refused_ = reason;
  ec = beast::http::error::bad_value;
}

void RequestParser::on_request_impl(beast::http::verb, beast::string_view method,
                                    beast::string_view target, int version, beast::error_code& ec) {
  // Beast gives the version as major*10+minor, so 10 and 11 are HTTP/1.0 and HTTP/1.1.
  if (version != 10 && version != 11) return refuse(Refused::version_unsupported, ec);
  // The 10 covers the two spaces and the eight bytes of "HTTP/1.x": with max_line_bytes 8192 and
  // method GET, a target of 8180 bytes sums to 8193 and is refused.
  if (method.size() + target.size() + 10 > limits_.max_line_bytes)
    return refuse(Refused::target_too_long, ec);
  if (!is_target(view(target))) return refuse(Refused::malformed, ec);
  head_.method = std::string(view(method));
  head_.target = std::string(view(target));
  head_.version = version == 11 ? "HTTP/1.1" : "HTTP/1.0";
}

void RequestParser::on_response_impl(int, beast::string_view, int, beast::error_code& ec) {
  refuse(Refused::malformed, ec);
}

void RequestParser::on_field_impl(beast::http::field, beast::string_view name_text,
                                  beast::string_view value_text, beast::error_code& ec) {
  const std::string_view name = view(name_text);
  const std::string_view value = view(value_text);
  // The 2 counts the colon and space; the count is taken before this field is added, so with
  // max_fields 100 the 101st field is refused.
  if (name.size() + value.size() + 2 > limits_.max_line_bytes ||
      head_.fields.size() >= limits_.max_fields)
    return refuse(Refused::head_too_large, ec);
  if (!is_field_value(value)) return refuse(Refused::malformed, ec);
  if (equals_ignore_case(name, "Content-Length")) {
    const auto length = digits_only_length(value);
    // A second Content-Length is refused even when it repeats the same value, and so is any value
    // that is not plain digits, such as "10, 10".
    if (saw_length_ || !length) return refuse(Refused::malformed, ec);
    saw_length_ = true;
    head_.content_length = *length;
  } else if (equals_ignore_case(name, "Transfer-Encoding")) {
    // Only the single coding "chunked" is taken; "gzip, chunked" or anything else is refused as
    // unsupported.
    if (!equals_ignore_case(value, "chunked")) return refuse(Refused::coding_unsupported, ec);
    head_.chunked = true;
  } else if (equals_ignore_case(name, "Host")) {
    // Host fields are only counted here; the count is judged once the head is complete.
    ++hosts_;
  }
  head_.fields.emplace_back(std::string(name), std::string(value));
}

void RequestParser::on_header_impl(beast::error_code& ec) {
  // HTTP/1.1 needs exactly one Host; HTTP/1.0 allows none or one.
  if (hosts_ > 1 || (hosts_ == 0 && head_.version == "HTTP/1.1"))
    return refuse(Refused::malformed, ec);
  if (head_.chunked && head_.version != "HTTP/1.1") return refuse(Refused::malformed, ec);
  head_.keep_alive = keep_alive();
  // The absolute form names the host in the target, and that host wins over the Host field.
  if (const auto absolute = absolute_target(head_.target)) {
    if (!*absolute) return refuse(absolute->error(), ec);
    head_.target = (*absolute)->origin_form;
    bool replaced = false;
    for (auto& [name, value] : head_.fields) {
      // At most one Host field can be present here, since two were refused above; it takes the
      // target's authority, or one is appended when none was sent.
      if (equals_ignore_case(name, "Host")) value = (*absolute)->authority, replaced = true;
    }
    if (!replaced) head_.fields.emplace_back("Host", (*absolute)->authority);
  }
  // A declared length over the cap is refused at the end of the head, before any body byte is
  // read.
  if (limits_.max_body_bytes > 0 && head_.content_length > limits_.max_body_bytes)
    return refuse(Refused::too_large, ec);
}

std::size_t RequestParser::take(beast::string_view piece, beast::error_code& ec) {
  // Chunked bodies declare no total, so the cap is checked again as each piece arrives; returning
  // 0 with ec set stops Beast.
  if (limits_.max_body_bytes > 0 && body_.size() + piece.size() > limits_.max_body_bytes) {
    refuse(Refused::too_large, ec);
    return 0;
  }
  body_.append(piece.data(), piece.size());
  return piece.size();
}

std::size_t RequestParser::on_body_impl(beast::string_view body, beast::error_code& ec) {
  return take(body, ec);
}

std::size_t RequestParser::on_chunk_body_impl(std::uint64_t, beast::string_view body,
                                              beast::error_code& ec) {
  return take(body, ec);
}

std::expected<RequestHead, Refused> parse_request_head(std::string_view head,
                                                       const HeadLimits& limits) {
  while (head.starts_with("\r\n")) head.remove_prefix(2);
  RequestParser parser(limits);
  const auto used = parser.feed(head);
  if (!used) return std::unexpected(used.error());
  // The whole head is given at once, so a head still wanting bytes is incomplete and refused as
  // malformed.
  if (!parser.is_header_done()) return std::unexpected(Refused::malformed);
  return parser.head();
}

}  // namespace morlix::render::http
