#pragma once
// Why the front turned a request away before (or instead of) the router: each reason has one
// code from the job contract (which gives its status) and one sentence, so every refusal reads
// the same wherever it is made.
#include <string_view>

#include "morlix/render/job_contract.hpp"

namespace morlix::render::http {

enum class Refused {
  malformed,            // a head or body that cannot be read unambiguously
  head_timed_out,       // the head did not arrive in time
  body_timed_out,       // the body stalled or took past the upload deadline
  too_large,            // the declared or received body is over the cap
  target_too_long,      // the request line is over its cap
  head_too_large,       // a field, the field count or the whole head is over its cap
  coding_unsupported,   // a transfer coding other than chunked
  version_unsupported,  // not HTTP/1.0 or HTTP/1.1
  busy,                 // every connection slot is taken
  origin_refused,       // a change asked for by another site's page
  not_found,            // nothing answers at this path
  method_not_allowed,   // the path takes only reads
  range_unsatisfiable,  // the byte range lies outside the file
};

struct RefusalFacts {
  int status;
  std::string_view code;
  std::string_view detail;
};

RefusalFacts facts(Refused reason);

}  // namespace morlix::render::http
