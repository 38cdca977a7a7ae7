#pragma once
#include <string>
#include <string_view>

namespace morlix::render::core {

// 128 bits from the kernel's CSPRNG as 32 lower-case hex digits.
std::string new_job_id();
bool looks_like_job_id(std::string_view text);

}  // namespace morlix::render::core
