#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace morlix::shell {

// The render API's path for a request URL on the app origin (query and fragment cut off,
// percent-decoded like the HTTP service does), or nothing when the embedded files answer it.
std::optional<std::string> api_path_of(std::string_view url);

// Only API submissions carry a body worth reading; every other body is left unread.
bool wants_request_body(std::string_view method, std::string_view url);

}  // namespace morlix::shell
