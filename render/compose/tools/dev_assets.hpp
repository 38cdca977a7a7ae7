#pragma once
// Asset paths and a synthetic subject for tools, tests and benchmarks run from the source tree.
#include <string>

#include "morlix/render/image.hpp"
#include "morlix/render/scene.hpp"

namespace morlix::reveal::dev {

// The project's faces where they exist; a libre Debian face stands in for a
// lettering face that has not been made yet (`stand_ins` counts them).
render::AssetPaths source_tree_assets(int* stand_ins = nullptr);

struct SyntheticSubject {
  render::RgbaImage photo;
  render::Mask mask;
  render::RgbaImage silhouette;
};

// A colourful figure (head and shoulders on a body) on a grey ground, with its exact mask.
SyntheticSubject synthetic_subject(int width, int height, bool cut_at_bottom);

// Black where the mask says subject, transparent elsewhere.
render::RgbaImage silhouette_of(const render::Mask& mask);

}  // namespace morlix::reveal::dev
