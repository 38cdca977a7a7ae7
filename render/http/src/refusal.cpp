/*
 * Each reason a request is refused maps to one error code from the job contract and one fixed
 * sentence, and facts() turns that pair into the status, the code's text and the sentence. Both
 * are read from a single switch, so a new reason needs only one new case.
 */
#include "refusal.hpp"

#include "morlix/render/core/api_router.hpp"

namespace morlix::render::http {
namespace {

struct Reason {
  ErrorCode code;
  std::string_view detail;
};

Reason reason_of(Refused reason) {
  switch (reason) {
    case Refused::malformed:
      return {ErrorCode::request_invalid, "The request could not be read."};
    case Refused::head_timed_out:
      return {ErrorCode::request_timeout, "The request took too long to arrive."};
    case Refused::body_timed_out:
      return {ErrorCode::request_timeout, "The upload took too long. Please try again."};
    case Refused::too_large:
      // Over the cap is the whole request: what it carries may be any size.
      return {ErrorCode::request_too_large, core::upload_too_large_detail()};
    case Refused::target_too_long:
      return {ErrorCode::target_too_long, "The request address is too long."};
    case Refused::head_too_large:
      return {ErrorCode::head_too_large, "The request's header fields are too large."};
    case Refused::coding_unsupported:
      return {ErrorCode::coding_unsupported, "This transfer coding is not supported."};
    case Refused::version_unsupported:
      return {ErrorCode::version_unsupported, "Only HTTP/1.1 and HTTP/1.0 are spoken here."};
    case Refused::busy:
      return {ErrorCode::server_busy, "The service is busy. Please try again in a moment."};
    case Refused::origin_refused:
      return {ErrorCode::origin_refused, "This request must come from the studio's own pages."};
    case Refused::not_found:
      return {ErrorCode::not_found, "Not found."};
    case Refused::method_not_allowed:
      return {ErrorCode::method_not_allowed, "This method is not allowed here."};
    case Refused::range_unsatisfiable:
      return {ErrorCode::range_unsatisfiable, "The requested byte range is outside the file."};
  }
  // Reached only for a value outside the enumerators, which is answered as an unreadable request.
  return {ErrorCode::request_invalid, "The request could not be read."};
}

}  // namespace

RefusalFacts facts(Refused reason) {
  const Reason r = reason_of(reason);
  // The status is derived from the code, so two reasons that share a code, such as the two
  // timeouts, also share a status.
  return {http_status(r.code), to_string(r.code), r.detail};
}

}  // namespace morlix::render::http
