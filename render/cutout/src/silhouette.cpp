#include <stdexcept>

#include "morlix/render/stages.hpp"

namespace morlix::render {

RgbaImage make_silhouette(const RgbaImage& photo, const Mask& mask) {
  const std::size_t pixels =
      static_cast<std::size_t>(photo.width) * static_cast<std::size_t>(photo.height);
  // A mask of another photo would silently misplace the silhouette: refuse it.
  if (mask.width != photo.width || mask.height != photo.height || mask.alpha.size() != pixels) {
    throw std::invalid_argument("make_silhouette: the mask does not match the photo's size");
  }
  RgbaImage out;
  out.width = photo.width;
  out.height = photo.height;
  out.pixels.assign(pixels * 4, 0);  // transparent black
  for (std::size_t i = 0; i < pixels; ++i) {
    // Subject coverage becomes opacity; the colour stays black.
    out.pixels[i * 4 + 3] = mask.alpha[i];
  }
  return out;
}

}  // namespace morlix::render
