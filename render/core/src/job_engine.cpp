/*
 * Refuses every cancel request with status 405, whatever job id it is given.
 */
#include "morlix/render/core/job_engine.hpp"

namespace morlix::render::core {

Status JobEngine::cancel(std::string_view) {
  return fail(405, "This render service cannot stop a job once it is queued.");
}

}  // namespace morlix::render::core
