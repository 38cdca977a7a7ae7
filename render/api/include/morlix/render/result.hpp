#pragma once
// Errors travel as values; only the HTTP edge and the CLI turn them into statuses or texts.
#include <expected>
#include <string>

namespace morlix::render {

struct Error {
  int http_status = 500;  // what the HTTP front answers with
  std::string detail;     // a sentence a person can act on; never empty
};

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(int http_status, std::string detail) {
  return std::unexpected<Error>(Error{http_status, std::move(detail)});
}

}  // namespace morlix::render
