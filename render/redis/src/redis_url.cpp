#include "morlix/render/redis/redis_url.hpp"

#include <charconv>
#include <optional>

namespace morlix::render::redis {
namespace {

constexpr std::string_view kScheme = "redis://";

std::unexpected<Error> malformed(std::string_view why) {
  return fail(ErrorCode::request_invalid, "The Redis URL is malformed (" + std::string(why) +
                                              "); expected redis://[:password@]host:port[/db].");
}

// Accepts plain digits from 0 to max only: with max 15, "7" gives 7, while "16", "7x", "-1" and
// empty text give nullopt. A value too large for an int already fails inside from_chars.
std::optional<int> whole_number(std::string_view text, int max) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size() || value < 0 ||
      value > max)
    return std::nullopt;
  return value;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Passwords with '@', ':' or '/' arrive percent-encoded.
std::optional<std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    // A '%' needs two characters after it. For "%4", i is 0 and i + 2 reaches the size 2, so the
    // text is refused rather than read past its end.
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = hex_digit(text[i + 1]);
    const int low = hex_digit(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    // Two hex digits make one byte: "%40" gives 4 * 16 + 0 = 64. i then skips both digits.
    out.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  return out;
}

bool valid_host(std::string_view host) {
  if (host.empty() || host.size() > 253) return false;
  for (const char c : host) {
    // ':' is allowed here for IPv6. parse_redis_url accepts a host containing it only from inside
    // brackets.
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '-' || c == '_' || c == ':';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

std::string RedisEndpoint::redacted() const {
  std::string out(kScheme);
  if (!password.empty()) out += user + ":***@";
  out += host.find(':') != std::string::npos ? "[" + host + "]" : host;
  out += ":" + std::to_string(port) + "/" + std::to_string(db);
  return out;
}

Result<RedisEndpoint> parse_redis_url(std::string_view url) {
  if (!url.starts_with(kScheme)) return malformed("it must start with redis://");
  std::string_view rest = url.substr(kScheme.size());
  RedisEndpoint endpoint;

  // The last '@' ends the credentials, and the first ':' inside them splits user from password. An
  // unencoded ':' can therefore appear in the password but not in the user, and the user may be
  // empty.
  if (const auto at = rest.rfind('@'); at != std::string_view::npos) {
    const std::string_view credentials = rest.substr(0, at);
    rest = rest.substr(at + 1);
    const auto colon = credentials.find(':');
    if (colon == std::string_view::npos) return malformed("the password must follow a colon");
    auto user = percent_decode(credentials.substr(0, colon));
    auto password = percent_decode(credentials.substr(colon + 1));
    if (!user || !password) return malformed("bad percent-encoding in the credentials");
    if (password->empty()) return malformed("the password is empty");
    endpoint.user = std::move(*user);
    endpoint.password = std::move(*password);
  }

  std::string_view authority = rest;
  if (const auto slash = rest.find('/'); slash != std::string_view::npos) {
    authority = rest.substr(0, slash);
    const std::string_view db = rest.substr(slash + 1);
    // A trailing '/' with nothing after it keeps the default database.
    if (!db.empty()) {
      const auto number = whole_number(db, 15);
      if (!number) return malformed("the database must be a number from 0 to 15");
      endpoint.db = *number;
    }
  }

  std::string_view host = authority;
  std::string_view port;
  if (authority.starts_with('[')) {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return malformed("an IPv6 address lacks its ']'");
    host = authority.substr(1, close - 1);
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (!after.starts_with(':')) return malformed("unexpected text after the address");
      port = after.substr(1);
      if (port.empty()) return malformed("the port is empty");
    }
  } else if (const auto colon = authority.rfind(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
    if (port.empty()) return malformed("the port is empty");
    if (host.find(':') != std::string_view::npos)
      return malformed("write an IPv6 address in brackets");
  }
  if (!valid_host(host)) return malformed("the host is missing or has characters hosts cannot");
  endpoint.host = std::string(host);
  if (!port.empty()) {
    const auto number = whole_number(port, 65535);
    if (!number || *number == 0) return malformed("the port must be a number from 1 to 65535");
    endpoint.port = *number;
  }
  return endpoint;
}

}  // namespace morlix::render::redis
