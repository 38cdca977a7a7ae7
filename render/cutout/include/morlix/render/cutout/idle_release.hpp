#pragma once
// A cut-out that holds its model only while it is in use: the model (and the network's working
// memory) goes after a quiet spell and comes back on the next call. A studio at rest then holds
// a few hundred megabytes less.
#include <chrono>
#include <functional>
#include <memory>

#include "morlix/render/result.hpp"
#include "morlix/render/stages.hpp"

namespace morlix::render {

using CutoutLoader = std::function<Result<std::unique_ptr<Cutout>>()>;

struct IdleReleaseEvents {
  // Called with the time a load took, and after each release; from the thread that did it.
  std::function<void(std::chrono::duration<double>)> on_load;
  std::function<void()> on_release;
};

// Loads once at once (so a missing or broken model fails here, not on some later job), then
// releases the model `quiet` after the end of the last call and loads it again on the next one.
// Calls from several threads are taken one at a time.
Result<std::unique_ptr<Cutout>> make_idle_release_cutout(CutoutLoader load,
                                                         std::chrono::milliseconds quiet,
                                                         IdleReleaseEvents events = {});

// Asks every idle-release cut-out of the process whose model is released to load it again now,
// and run it once on a blank photo, in the background: for a user who is back (the window took
// the focus) and will soon want it.
// Returns at once; a cut that comes during the load waits for it.
void prefetch_released_cutouts();

}  // namespace morlix::render
