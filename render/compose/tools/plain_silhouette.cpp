// Stands in for the cut-out library's silhouette when a build lacks it.
#include "dev_assets.hpp"
#include "morlix/render/stages.hpp"

namespace morlix::render {

RgbaImage make_silhouette(const RgbaImage& /*photo*/, const Mask& mask) {
  return reveal::dev::silhouette_of(mask);
}

}  // namespace morlix::render
