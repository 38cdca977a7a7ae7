#pragma once
// The moving theme backdrops. Their heavy parts (gradients, colour layers, polar
// maps) are computed once per process and shared; each frame only mixes them.
#include <memory>

#include "morlix/render/scene.hpp"
#include "sprite.hpp"

namespace morlix::reveal {

class Backdrop {
 public:
  virtual ~Backdrop() = default;
  // Paints the whole frame (opaque) for time `t` in seconds.
  virtual void draw(double t, FrameView frame) const = 0;
};

// Shared, immutable after construction; safe to draw from several threads.
std::shared_ptr<const Backdrop> backdrop_for(render::Theme theme);
// A fresh, unshared backdrop: what the first job of a theme pays for.
std::unique_ptr<const Backdrop> make_backdrop(render::Theme theme);

// How far the rays have turned at time t, in ray periods; speeds up into the flash.
double ray_turns(double t, double turns_per_second);

}  // namespace morlix::reveal
