/*
 * Turns the job hash's wire text into a status, turns a duration into a millisecond string, and
 * builds the refusal for an unknown or expired job.
 */
#include "job_fields.hpp"

namespace morlix::render::redis {

std::optional<core::JobStatus> parse_status(std::string_view text) {
  return from_id<core::JobStatus>(text);
}

std::string millis(std::chrono::milliseconds duration) { return std::to_string(duration.count()); }

std::unexpected<Error> no_such_job() {
  return fail(ErrorCode::not_found, "No such job: the id is unknown or the job has expired.");
}

}  // namespace morlix::render::redis
