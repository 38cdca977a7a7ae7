/*
 * Turns request URLs into paths. path_on_origin cuts off the query and fragment and strips the
 * origin. percent_decode_lossy decodes escapes to raw bytes and then replaces each invalid UTF-8
 * sequence. normalized_request_path applies that decoding to a path and maps it to an asset key.
 */
#include "url_path.hpp"

#include <cstdint>
#include <optional>

namespace morlix::shell {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

std::optional<std::uint8_t> hex_value(char c) noexcept {
  if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
  return std::nullopt;
}

std::string percent_decode_bytes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A '%' needs two more characters after it, so "%4" at the end or "%zz" is copied literally.
    if (text[i] == '%' && i + 2 < text.size()) {
      const auto hi = hex_value(text[i + 1]);
      const auto lo = hex_value(text[i + 2]);
      if (hi && lo) {
        out.push_back(static_cast<char>((*hi << 4) | *lo));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

bool in_range(std::uint8_t b, std::uint8_t lo, std::uint8_t hi) noexcept {
  return b >= lo && b <= hi;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  const auto at = [&](std::size_t k) { return static_cast<std::uint8_t>(bytes[k]); };
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::uint8_t b0 = at(i);
    if (b0 < 0x80) {
      out.push_back(static_cast<char>(b0));
      ++i;
      continue;
    }
    std::size_t len = 0;
    std::uint8_t lo2 = 0x80, hi2 = 0xBF;
    // The lead byte fixes the sequence length and the allowed range of the second byte, following
    // the UTF-8 well-formed byte table. E0, ED, F0 and F4 narrow that range to reject overlong
    // forms, surrogates and code points above U+10FFFF. C0, C1 and F5 to FF leave len at 0.
    if (in_range(b0, 0xC2, 0xDF)) {
      len = 2;
    } else if (b0 == 0xE0) {
      len = 3, lo2 = 0xA0;
    } else if (in_range(b0, 0xE1, 0xEC) || in_range(b0, 0xEE, 0xEF)) {
      len = 3;
    } else if (b0 == 0xED) {
      len = 3, hi2 = 0x9F;
    } else if (b0 == 0xF0) {
      len = 4, lo2 = 0x90;
    } else if (in_range(b0, 0xF1, 0xF3)) {
      len = 4;
    } else if (b0 == 0xF4) {
      len = 4, hi2 = 0x8F;
    }
    // Length of the valid prefix of this sequence, counting the lead byte.
    std::size_t good = len == 0 ? 0 : 1;
    while (good > 0 && good < len && i + good < bytes.size()) {
      const std::uint8_t b = at(i + good);
      const bool ok = good == 1 ? in_range(b, lo2, hi2) : in_range(b, 0x80, 0xBF);
      if (!ok) break;
      ++good;
    }
    if (len != 0 && good == len) {
      out.append(bytes.substr(i, len));
      i += len;
    } else {
      out.append(kReplacement);
      // Only the valid prefix is skipped, so the byte that broke it is read again as a new lead.
      // For example, E2 82 41 gives one kReplacement and then "A".
      i += good == 0 ? 1 : good;
    }
  }
  return out;
}

}  // namespace

std::string_view path_on_origin(std::string_view url, std::string_view origin) noexcept {
  const std::size_t cut = url.find_first_of("?#");
  if (cut != std::string_view::npos) url = url.substr(0, cut);
  if (!url.starts_with(origin)) return {};
  return url.substr(origin.size());
}

std::string percent_decode_lossy(std::string_view text) {
  return utf8_lossy(percent_decode_bytes(text));
}

std::string normalized_request_path(std::string_view path) {
  if (path.ends_with('/')) path.remove_suffix(1);
  std::string decoded = percent_decode_lossy(path);
  // The trailing slash was dropped before decoding, so "/" becomes "" and then "index.html". The
  // leading slash is removed after decoding, so "%2Fa" also yields "a".
  if (decoded.empty()) return "index.html";
  if (decoded.front() == '/') decoded.erase(0, 1);
  return decoded;
}

}  // namespace morlix::shell
