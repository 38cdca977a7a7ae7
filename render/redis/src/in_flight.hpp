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

  // Takes in what a progress report or a heartbeat script answers (job_scripts.hpp): -1 the
  // lease is lost, 1 the job's owner asked to cancel, 0 go on.
  void heed(long long verdict) {
    if (verdict < 0) lease_lost = true;
    if (verdict == 1) cancel_asked = true;
  }
};

}  // namespace morlix::render::redis
