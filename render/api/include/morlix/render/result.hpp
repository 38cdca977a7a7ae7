#pragma once
// Errors travel as values; only the edges (the API router, the HTTP front, the CLI) turn their
// codes into HTTP statuses, exit codes or texts.
#include <expected>
#include <string>
#include <utility>

#include "morlix/render/job_contract.hpp"

namespace morlix::render {

struct Error {
  ErrorCode code =
      ErrorCode::internal;  // stable and machine-readable; never renamed once published
  std::string detail;       // a plain English sentence for API clients; never empty
};

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(ErrorCode code, std::string detail) {
  return std::unexpected<Error>(Error{code, std::move(detail)});
}

}  // namespace morlix::render
