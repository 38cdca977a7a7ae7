#include "morlix/render/http/origin.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <charconv>

namespace morlix::render::http {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](char c) {
    // ASCII only, whatever the locale.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return out;
}

bool is_host_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

struct Authority {
  std::string host;  // a bracketed IPv6 address keeps its brackets
  std::string port;  // empty: none given
};

// host[:port], lower-cased; nothing when it is not one.
std::optional<Authority> split_authority(std::string_view text) {
  Authority out;
  std::string_view rest;
  if (text.starts_with('[')) {
    const auto close = text.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    // The bytes between the brackets must parse as IPv6, so "[::1]" passes and "[example]" does
    // not.
    const std::string inner(text.substr(1, close - 1));
    in6_addr v6{};
    if (::inet_pton(AF_INET6, inner.c_str(), &v6) != 1) return std::nullopt;
    out.host = lower(text.substr(0, close + 1));
    rest = text.substr(close + 1);
  } else {
    const auto colon = text.find(':');
    out.host = lower(text.substr(0, colon));
    if (out.host.empty() || !std::ranges::all_of(out.host, is_host_char)) return std::nullopt;
    rest = colon == std::string_view::npos ? std::string_view() : text.substr(colon);
  }
  if (!rest.empty()) {
    if (!rest.starts_with(':')) return std::nullopt;
    rest.remove_prefix(1);
    int port = 0;
    // The port is printed again from its value, so "080" becomes "80"; an empty port after the
    // colon, 0 and 65536 are refused.
    const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), port);
    if (rest.empty() || ec != std::errc{} || end != rest.data() + rest.size() || port < 1 ||
        port > 65535)
      return std::nullopt;
    out.port = std::to_string(port);
  }
  return out;
}

bool is_address(std::string_view host) {
  if (host.starts_with('[')) return true;  // split_authority checked it
  in_addr v4{};
  const std::string text(host);
  return ::inet_pton(AF_INET, text.c_str(), &v4) == 1;
}

}  // namespace

Result<std::string> parse_origin(std::string_view text) {
  const auto refuse = [&] {
    return fail(ErrorCode::request_invalid,
                "an origin is scheme://host[:port] with http or https and no path, such as "
                "https://studio.example");
  };
  const auto sep = text.find("://");
  if (sep == std::string_view::npos) return refuse();
  const std::string scheme = lower(text.substr(0, sep));
  if (scheme != "http" && scheme != "https") return refuse();
  const auto authority = split_authority(text.substr(sep + 3));
  if (!authority) return refuse();
  const bool default_port = (scheme == "http" && authority->port == "80") ||
                            (scheme == "https" && authority->port == "443");
  std::string out = scheme + "://" + authority->host;
  if (!authority->port.empty() && !default_port) out += ":" + authority->port;
  return out;
}

bool origin_allowed(const OriginRule& rule, std::optional<std::string_view> origin,
                    std::string_view host) {
  if (!origin) return true;
  const auto normal = parse_origin(*origin);
  if (!normal) return false;  // "null", other schemes, paths
  // With public origins set, only an exact match with one of them passes and the Host is not
  // looked at.
  if (!rule.public_origins.empty())
    return std::ranges::find(rule.public_origins, *normal) != rule.public_origins.end();
  // This service speaks plain HTTP: a page that came over https was served by someone else.
  if (!normal->starts_with("http://")) return false;
  const auto reached = split_authority(host);
  if (!reached) return false;
  const std::string reached_origin = parse_origin("http://" + std::string(host)).value_or("");
  if (*normal != reached_origin) return false;
  // Even a matching origin passes only when the Host is an IP address, localhost, a name under
  // .localhost, or the host the service listens on.
  return is_address(reached->host) || reached->host == "localhost" ||
         reached->host.ends_with(".localhost") || reached->host == lower(rule.listen_host);
}

}  // namespace morlix::render::http
