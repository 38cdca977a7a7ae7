#pragma once
// A job entry of the stream, and the job a worker is rendering from it.
#include <atomic>
#include <string>

#include "morlix/render/scene.hpp"

namespace morlix::render::redis {

struct Entry {
  std::string entry_id;
  std::string job_id;
};

// One job a worker is rendering, as the heartbeat sees it.
struct InFlight {
  std::string consumer;
  Entry entry;
  std::atomic<bool> cancel_asked{false};
  std::atomic<bool> lease_lost{false};
};

}  // namespace morlix::render::redis
