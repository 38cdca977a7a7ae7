#pragma once
// The moving theme backdrops. Their heavy parts (gradients, colour layers, polar
// maps) are computed once per process and shared; each frame only mixes them.
#include <memory>
#include <span>
#include <utility>

#include "morlix/render/scene.hpp"
#include "sprite.hpp"

namespace morlix::reveal {

// Per frame row, columns [first, last) the caller paints opaque afterwards; either empty
// (nothing covered) or one entry per row.
using RowCover = std::span<const std::pair<int, int>>;

class Backdrop {
 public:
  virtual ~Backdrop() = default;
  // Paints the frame (opaque) for time `t` in seconds, all but the covered columns, which
  // would be hidden anyway.
  virtual void draw(double t, FrameView frame, RowCover cover = {}) const = 0;
};

// Shared, immutable after construction; safe to draw from several threads. Draws frames of
// the format's frame_size().
std::shared_ptr<const Backdrop> backdrop_for(render::Theme theme, render::VideoFormat format);
// A fresh, unshared backdrop: what the first job of a theme and format pays for.
std::unique_ptr<const Backdrop> make_backdrop(render::Theme theme, render::VideoFormat format);

// How far the rays have turned at time t, in ray periods; speeds up into the flash.
double ray_turns(double t, double turns_per_second);

}  // namespace morlix::reveal
