#pragma once
// The render command's look and language flags, read against the job contract.
#include <string>
#include <vector>

#include "morlix/render/core/job_request.hpp"
#include "options.hpp"

namespace morlix::render::cli {

// --name, --theme, --font-style, --lang and --format, each taking a value.
std::vector<std::string> choice_flags();

// The job's choices; a flag left out keeps the contract's default, and an unknown id is
// refused with the contract's list.
Result<core::JobChoices> render_choices(const ParsedArgs& args);

// "[--name N]", "[--theme classic|gold|neon]", ...: each choice's ids, its default first.
std::vector<std::string> choice_usage();

}  // namespace morlix::render::cli
