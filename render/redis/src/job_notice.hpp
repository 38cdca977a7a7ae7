#pragma once
// What a running job's status adds when its worker stopped: a stable code the studio shows in
// its own words, and a plain English status line for every other client.
#include <string_view>

#include "morlix/render/scene.hpp"

namespace morlix::render::redis {

// The job's worker stopped answering: the job waits for another worker to take it over, which
// then renders it again from the start. Cleared once its progress moves on.
inline constexpr std::string_view kRendererLost = to_string(JobNotice::renderer_lost);

std::string_view notice_message(JobNotice notice);

}  // namespace morlix::render::redis
