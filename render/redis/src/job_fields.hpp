#pragma once
// The job hash's wire spellings, shared by the API node and the worker.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "morlix/render/core/job_id.hpp"
#include "morlix/render/core/render_job.hpp"
#include "morlix/render/result.hpp"

namespace morlix::render::redis {

std::optional<core::JobStatus> parse_status(std::string_view text);
std::string millis(std::chrono::milliseconds duration);

using core::no_such_job;

inline constexpr std::string_view kExhaustedDetail =
    "The render failed three times in a row, so it was stopped. Please try another photo.";
using core::kCancelledDetail;

}  // namespace morlix::render::redis
