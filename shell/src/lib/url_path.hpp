#pragma once

#include <string>
#include <string_view>

namespace morlix::shell {

// The part of a request URL after the origin, with query and fragment cut off; empty when the URL
// is not on that origin.
std::string_view path_on_origin(std::string_view url, std::string_view origin) noexcept;

// %XX escapes become bytes (a '%' without two hex digits stays as it is); byte sequences that are
// not valid UTF-8 become U+FFFD, one per maximal invalid subpart.
std::string percent_decode_lossy(std::string_view text);

// Trailing slash dropped, percent-decoded, empty mapped to "index.html", one leading slash removed.
std::string normalized_request_path(std::string_view path);

}  // namespace morlix::shell
