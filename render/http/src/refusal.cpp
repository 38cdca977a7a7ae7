#include "refusal.hpp"

namespace morlix::render::http {

RefusalFacts facts(Refused reason) {
  switch (reason) {
    case Refused::malformed:
      return {400, "request_invalid", "The request could not be read."};
    case Refused::head_timed_out:
      return {408, "request_timeout", "The request took too long to arrive."};
    case Refused::body_timed_out:
      return {408, "request_timeout", "The upload took too long. Please try again."};
    case Refused::too_large:
      // Over the cap is the whole request: what it carries may be any size.
      return {413, "request_too_large",
              "The upload is too large: one request carries at most 15 MB."};
    case Refused::target_too_long:
      return {414, "target_too_long", "The request address is too long."};
    case Refused::head_too_large:
      return {431, "head_too_large", "The request's header fields are too large."};
    case Refused::coding_unsupported:
      return {501, "coding_unsupported", "This transfer coding is not supported."};
    case Refused::version_unsupported:
      return {505, "version_unsupported", "Only HTTP/1.1 and HTTP/1.0 are spoken here."};
    case Refused::busy:
      return {503, "server_busy", "The service is busy. Please try again in a moment."};
    case Refused::origin_refused:
      return {403, "origin_refused", "This request must come from the studio's own pages."};
    case Refused::not_found:
      return {404, "not_found", "Not found."};
    case Refused::method_not_allowed:
      return {405, "method_not_allowed", "This method is not allowed here."};
    case Refused::range_unsatisfiable:
      return {416, "range_unsatisfiable", "The requested byte range is outside the file."};
  }
  return {400, "request_invalid", "The request could not be read."};
}

}  // namespace morlix::render::http
