#pragma once
// Errors travel as values; only the HTTP edge and the CLI turn them into statuses or texts.
#include <expected>
#include <string>
#include <string_view>

namespace morlix::render {

struct Error {
  int http_status = 500;  // what the HTTP front answers with
  std::string detail;     // a sentence a person can act on; never empty
  std::string code;       // stable and machine-readable (see error_code); empty when none fits
};

// The codes clients may rely on to show their own text; never renamed once published.
namespace error_code {
inline constexpr std::string_view photo_unreadable = "photo_unreadable";
inline constexpr std::string_view photo_too_large = "photo_too_large";
inline constexpr std::string_view photo_too_many_pixels = "photo_too_many_pixels";
inline constexpr std::string_view no_subject = "no_subject";
inline constexpr std::string_view name_invalid = "name_invalid";
inline constexpr std::string_view choice_invalid = "choice_invalid";
inline constexpr std::string_view queue_full = "queue_full";
inline constexpr std::string_view shutting_down = "shutting_down";
inline constexpr std::string_view cancelled = "cancelled";
inline constexpr std::string_view not_found = "not_found";
inline constexpr std::string_view internal = "internal";
inline constexpr std::string_view request_invalid = "request_invalid";      // malformed request
inline constexpr std::string_view not_ready = "not_ready";                  // video asked too early
inline constexpr std::string_view already_finished = "already_finished";    // cancel came too late
inline constexpr std::string_view store_unavailable = "store_unavailable";  // job store unreachable
inline constexpr std::string_view photo_expired = "photo_expired";  // photo id unknown or expired
}  // namespace error_code

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(int http_status, std::string detail) {
  return std::unexpected<Error>(Error{http_status, std::move(detail), {}});
}

inline std::unexpected<Error> fail(int http_status, std::string_view code, std::string detail) {
  return std::unexpected<Error>(Error{http_status, std::move(detail), std::string(code)});
}

}  // namespace morlix::render
