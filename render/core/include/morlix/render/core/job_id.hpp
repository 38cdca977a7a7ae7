#pragma once
#include <string>
#include <string_view>

#include "morlix/render/result.hpp"

namespace morlix::render::core {

// 128 bits from the kernel's CSPRNG as 32 lower-case hex digits.
std::string new_job_id();
bool looks_like_job_id(std::string_view text);

// The answer for an id nobody holds, the same on every road: clients see one API.
std::unexpected<Error> no_such_job();

}  // namespace morlix::render::core
