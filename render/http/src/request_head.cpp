/*
 * Reads an HTTP/1.x request head in two steps. find_head_end scans raw bytes for the blank line,
 * refusing a bare CR or LF and enforcing the head size cap. parse_request_head then splits the
 * request line and fields, enforcing the line and field-count caps, and settles body framing
 * (Content-Length or chunked, never both), keep-alive and the Host. An absolute-form target is
 * rewritten to origin form, with its authority becoming the Host. library_head writes the parsed
 * head back as text for the HTTP library, renaming the fields the front handles itself.
 */
#include "request_head.hpp"

#include <charconv>

#include "morlix/render/core/ascii.hpp"

namespace morlix::render::http {
namespace {

using core::equals_ignore_case;

bool is_token_char(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool is_token(std::string_view s) {
  if (s.empty()) return false;
  for (const char c : s) {
    if (!is_token_char(c)) return false;
  }
  return true;
}

// Field values: visible characters, spaces, tabs and obs-text; no controls.
bool is_field_value(std::string_view s) {
  for (const char c : s) {
    const auto u = static_cast<unsigned char>(c);
    // Only controls other than tab, and DEL, are refused; bytes from 0x80 up pass as obs-text.
    if ((u < 0x20 && c != '\t') || u == 0x7F) return false;
  }
  return true;
}

bool is_target(std::string_view s) {
  if (s.empty()) return false;
  for (const char c : s) {
    const auto u = static_cast<unsigned char>(c);
    // Refusing spaces here keeps the request line splittable into exactly three parts on its
    // spaces.
    if (u <= 0x20 || u >= 0x7F) return false;
  }
  return true;
}

std::unexpected<Error> refuse(ErrorCode code, std::string detail) {
  return fail(code, std::move(detail));
}

// 1*DIGIT and nothing else: no sign, no base prefix, no spaces inside, no overflow.
std::optional<std::uint64_t> content_length(std::string_view text) {
  // Nineteen digits at most means at most 9999999999999999999, which is below 2^64 - 1 (twenty
  // digits), so from_chars cannot overflow and its result need not be checked.
  if (text.empty() || text.size() > 19) return std::nullopt;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint64_t value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

struct AbsoluteTarget {
  std::string authority;
  std::string origin_form;  // the path and query
};

// "http://host[:port]/path?query", the form a request through a proxy takes: nothing when the
// target is not one; an empty authority or one with user information is refused.
std::optional<Result<AbsoluteTarget>> absolute_target(std::string_view target) {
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
  // An '@' in the authority means user information precedes the host.
  if (authority.empty() || authority.find('@') != std::string_view::npos)
    return Result<AbsoluteTarget>(refuse(ErrorCode::request_invalid, "malformed absolute target"));
  std::string_view path = end == std::string_view::npos ? std::string_view() : rest.substr(end);
  if (path.starts_with('#')) path = {};
  std::string origin_form = path.starts_with('/') ? std::string() : std::string("/");
  origin_form += path;
  return Result<AbsoluteTarget>(AbsoluteTarget{std::string(authority), std::move(origin_form)});
}

}  // namespace

std::optional<std::string_view> RequestHead::field(std::string_view name) const {
  for (const auto& [key, value] : fields) {
    // With repeated names, the first field in arrival order is the one returned.
    if (equals_ignore_case(key, name)) return std::string_view(value);
  }
  return std::nullopt;
}

Result<std::optional<std::size_t>> find_head_end(std::string_view buffer,
                                                 const HeadLimits& limits) {
  // Empty lines before the request line are tolerated, as clients send them after a body.
  std::size_t start = 0;
  while (buffer.substr(start).starts_with("\r\n")) start += 2;
  // The returned index counts the skipped leading empty lines, while the size cap counts only from
  // the request line.
  for (std::size_t i = start; i < buffer.size(); ++i) {
    const char c = buffer[i];
    // An LF with no CR just before it; at index 0 there is nothing before it, so it is bare too.
    if (c == '\n' && (i == 0 || buffer[i - 1] != '\r'))
      return refuse(ErrorCode::request_invalid, "bare line feed");
    // A CR as the last byte of the buffer passes for now, since its LF may arrive with the next
    // read.
    if (c == '\r' && i + 1 < buffer.size() && buffer[i + 1] != '\n')
      return refuse(ErrorCode::request_invalid, "bare carriage return");
    // Requiring i >= start + 3 keeps the terminator after the skipped lines, so they cannot form
    // part of it.
    if (c == '\n' && i >= start + 3 && buffer.substr(i - 3, 4) == "\r\n\r\n") {
      if (i + 1 - start > limits.max_head_bytes)
        return refuse(ErrorCode::head_too_large, "head too large");
      return std::optional<std::size_t>(i + 1);
    }
  }
  // A head that is still unfinished but already past the cap is refused now rather than read
  // further.
  if (buffer.size() - start > limits.max_head_bytes)
    return refuse(ErrorCode::head_too_large, "head too large");
  return std::optional<std::size_t>();
}

Result<RequestHead> parse_request_head(std::string_view head, const HeadLimits& limits) {
  while (head.starts_with("\r\n")) head.remove_prefix(2);
  // Cutting one CRLF leaves each line, the last field included, ending in exactly one CRLF, so the
  // find below always succeeds until pos reaches the end.
  if (!head.ends_with("\r\n\r\n")) return refuse(ErrorCode::request_invalid, "head not terminated");
  head.remove_suffix(2);

  RequestHead out;
  std::size_t pos = 0;
  bool first = true;
  bool saw_length = false;
  bool saw_encoding = false;
  std::optional<std::string_view> connection;
  int hosts = 0;
  while (pos < head.size()) {
    const std::size_t end = head.find("\r\n", pos);
    const std::string_view line = head.substr(pos, end - pos);
    pos = end + 2;
    if (first) {
      first = false;
      const auto sp1 = line.find(' ');
      const auto sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
      // Exactly two spaces are allowed: three parts, no more and no fewer.
      if (sp2 == std::string_view::npos || line.find(' ', sp2 + 1) != std::string_view::npos)
        return refuse(ErrorCode::request_invalid, "malformed request line");
      out.method = std::string(line.substr(0, sp1));
      out.target = std::string(line.substr(sp1 + 1, sp2 - sp1 - 1));
      out.version = std::string(line.substr(sp2 + 1));
      if (!is_token(out.method)) return refuse(ErrorCode::request_invalid, "malformed method");
      // This is checked after the method, so an unreadable method on an overlong line is answered
      // with 400, not 414.
      if (line.size() > limits.max_line_bytes)
        return refuse(ErrorCode::target_too_long, "target too long");
      if (!is_target(out.target)) return refuse(ErrorCode::request_invalid, "malformed target");
      if (out.version != "HTTP/1.1" && out.version != "HTTP/1.0") {
        // "HTTP/2.0" has the shape of a version and gets 505; anything else, such as "HTTP/1",
        // gets 400.
        if (out.version.starts_with("HTTP/") && out.version.size() == 8)
          return refuse(ErrorCode::version_unsupported, "unsupported version");
        return refuse(ErrorCode::request_invalid, "malformed version");
      }
      // HTTP/1.1 keeps the connection alive by default and HTTP/1.0 does not; the Connection field
      // may change this below.
      out.keep_alive = out.version == "HTTP/1.1";
      continue;
    }
    if (line.size() > limits.max_line_bytes)
      return refuse(ErrorCode::head_too_large, "field too long");
    if (out.fields.size() >= limits.max_fields)
      return refuse(ErrorCode::head_too_large, "too many fields");
    // An empty line inside the head is refused here as well.
    if (line.empty() || line.front() == ' ' || line.front() == '\t')
      return refuse(ErrorCode::request_invalid, "folded field");  // obsolete line folding
    const auto colon = line.find(':');
    if (colon == std::string_view::npos)
      return refuse(ErrorCode::request_invalid, "field without a colon");
    const std::string_view name = line.substr(0, colon);
    if (!is_token(name)) return refuse(ErrorCode::request_invalid, "malformed field name");
    const std::string_view value = core::trim(line.substr(colon + 1));
    if (!is_field_value(value)) return refuse(ErrorCode::request_invalid, "malformed field value");

    if (equals_ignore_case(name, "Content-Length")) {
      if (saw_length) return refuse(ErrorCode::request_invalid, "repeated Content-Length");
      saw_length = true;
      const auto length = content_length(value);
      if (!length) return refuse(ErrorCode::request_invalid, "malformed Content-Length");
      out.content_length = *length;
    } else if (equals_ignore_case(name, "Transfer-Encoding")) {
      if (saw_encoding) return refuse(ErrorCode::request_invalid, "repeated Transfer-Encoding");
      saw_encoding = true;
      if (!equals_ignore_case(value, "chunked"))
        return refuse(ErrorCode::coding_unsupported, "unsupported transfer coding");
      out.chunked = true;
    } else if (equals_ignore_case(name, "Connection")) {
      // With several Connection fields, only the last one is read.
      connection = value;
    } else if (equals_ignore_case(name, "Host")) {
      ++hosts;
    }
    // Every field is kept, framing fields included, so that library_head passes them on.
    out.fields.emplace_back(std::string(name), std::string(value));
  }
  if (first) return refuse(ErrorCode::request_invalid, "no request line");
  // HTTP/1.0 may omit Host, but no version may send it twice.
  if (hosts > 1 || (hosts == 0 && out.version == "HTTP/1.1"))
    return refuse(ErrorCode::request_invalid, "no single Host");
  // Both together would leave two readings of where the body ends.
  if (saw_length && saw_encoding)
    return refuse(ErrorCode::request_invalid, "both Content-Length and Transfer-Encoding");
  if (out.chunked && out.version != "HTTP/1.1")
    return refuse(ErrorCode::request_invalid, "chunked before HTTP/1.1");
  if (connection) {
    // A list of options; only "close" and "keep-alive" matter here.
    std::string_view rest = *connection;
    while (!rest.empty()) {
      const auto comma = rest.find(',');
      const std::string_view option = core::trim(rest.substr(0, comma));
      if (equals_ignore_case(option, "close")) out.keep_alive = false;
      // Only HTTP/1.0 needs "keep-alive" to stay open; where both options appear, the later one in
      // the list decides.
      if (equals_ignore_case(option, "keep-alive") && out.version == "HTTP/1.0")
        out.keep_alive = true;
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
  }
  // The absolute form names the host in the target, and that host wins over the Host field.
  if (const auto absolute = absolute_target(out.target)) {
    if (!*absolute) return std::unexpected((*absolute).error());
    out.target = (*absolute)->origin_form;
    bool replaced = false;
    for (auto& [name, value] : out.fields) {
      // Every Host field takes the target's authority, so no differing Host remains.
      if (equals_ignore_case(name, "Host")) value = (*absolute)->authority, replaced = true;
    }
    // Reached for an HTTP/1.0 request with no Host of its own.
    if (!replaced) out.fields.emplace_back("Host", (*absolute)->authority);
  }
  // A cap of zero means no cap. A chunked body keeps a content_length of 0 and so always passes
  // here.
  if (limits.max_body_bytes > 0 && out.content_length > limits.max_body_bytes)
    return refuse(ErrorCode::request_too_large, "declared body too large");
  return out;
}

std::string library_head(const RequestHead& head) {
  std::string out = head.method + " " + head.target + " " + head.version + "\r\n";
  for (const auto& [name, value] : head.fields) {
    // Our own carrier names are never taken from the client.
    if (equals_ignore_case(name, kRangeCarrier) || equals_ignore_case(name, kEncodingCarrier))
      continue;
    std::string_view shown = name;
    // Renamed so the library does not act on the field itself, while the front can still find it
    // under the carrier name.
    if (equals_ignore_case(name, "Range")) shown = kRangeCarrier;
    if (equals_ignore_case(name, "Accept-Encoding")) shown = kEncodingCarrier;
    out.append(shown).append(": ").append(value).append("\r\n");
  }
  // The library reads "close" literally; the decision was made here already.
  out += "\r\n";
  return out;
}

}  // namespace morlix::render::http
