/*
 * Writes RGBA images and gray masks as PNG through libpng's simplified png_image API. It also
 * reads a PNG back into a mask and makes a downscaled silhouette preview. All encoding goes
 * through encode, which checks the size and writes twice: once to learn the output size, then into
 * a buffer of that size.
 */
#include "morlix/render/core/png_encode.hpp"

#include <png.h>

#include <algorithm>
#include <opencv2/imgproc.hpp>

#include "morlix/render/core/image_decode.hpp"

namespace morlix::render::core {
namespace {

struct PngImageOwner {
  png_image image{};
  // Frees libpng's internal state on every return path.
  ~PngImageOwner() { png_image_free(&image); }
};

Result<std::vector<std::uint8_t>> encode(int width, int height, png_uint_32 format,
                                         const std::uint8_t* pixels) {
  if (width <= 0 || height <= 0) return fail(ErrorCode::internal, "Empty picture.");
  PngImageOwner owner;
  owner.image.version = PNG_IMAGE_VERSION;
  owner.image.width = static_cast<png_uint_32>(width);
  owner.image.height = static_cast<png_uint_32>(height);
  owner.image.format = format;
  png_alloc_size_t size = 0;
  // A null buffer asks libpng only for the needed size. A row stride of 0 lets libpng derive the
  // stride from width and format.
  if (!png_image_write_to_memory(&owner.image, nullptr, &size, 0, pixels, 0, nullptr))
    return fail(ErrorCode::internal, "The picture could not be written as PNG.");
  std::vector<std::uint8_t> out(size);
  if (!png_image_write_to_memory(&owner.image, out.data(), &size, 0, pixels, 0, nullptr))
    return fail(ErrorCode::internal, "The picture could not be written as PNG.");
  // The second write may use fewer bytes than the estimate, so the vector is trimmed to fit.
  out.resize(size);
  return out;
}

}  // namespace

Result<std::vector<std::uint8_t>> encode_png_rgba(const RgbaImage& image) {
  // The buffer must hold exactly stride times height bytes before libpng reads it.
  if (image.pixels.size() != image.stride() * static_cast<std::size_t>(image.height))
    return fail(ErrorCode::internal, "The picture's pixels do not match its size.");
  return encode(image.width, image.height, PNG_FORMAT_RGBA, image.pixels.data());
}

Result<std::vector<std::uint8_t>> encode_png_gray(const Mask& mask) {
  if (mask.alpha.size() !=
      static_cast<std::size_t>(mask.width) * static_cast<std::size_t>(mask.height))
    return fail(ErrorCode::internal, "The mask's pixels do not match its size.");
  return encode(mask.width, mask.height, PNG_FORMAT_GRAY, mask.alpha.data());
}

Result<Mask> decode_mask_png(std::span<const std::uint8_t> png) {
  auto image = decode_image(png, kDecodeMaxSide);
  if (!image) return std::unexpected(image.error());
  // Keeps the first channel of each decoded RGBA pixel. For a gray PNG, that channel is the gray
  // value.
  Mask mask{image->width, image->height, std::vector<std::uint8_t>(image->pixels.size() / 4)};
  for (std::size_t i = 0; i < mask.alpha.size(); ++i) mask.alpha[i] = image->pixels[i * 4];
  return mask;
}

Result<std::vector<std::uint8_t>> silhouette_preview_png(const RgbaImage& silhouette,
                                                         int max_side) {
  const int longest = std::max(silhouette.width, silhouette.height);
  // A silhouette already small enough is encoded as is and never enlarged.
  if (longest <= max_side) return encode_png_rgba(silhouette);
  const double scale = static_cast<double>(max_side) / longest;
  RgbaImage small;
  // Sides are rounded and kept at least 1. For example, 3000 by 2000 with a max side of 1024 gives
  // 1024 by 683, since 2000 * 1024 / 3000 is about 682.67.
  small.width = std::max(1, static_cast<int>(silhouette.width * scale + 0.5));
  small.height = std::max(1, static_cast<int>(silhouette.height * scale + 0.5));
  small.pixels.resize(small.stride() * static_cast<std::size_t>(small.height));
  // Both cv::Mat objects wrap existing buffers without copying. from is only read, and resize
  // writes straight into small.pixels because the size and type already match.
  const cv::Mat from(silhouette.height, silhouette.width, CV_8UC4,
                     const_cast<std::uint8_t*>(silhouette.pixels.data()));
  cv::Mat to(small.height, small.width, CV_8UC4, small.pixels.data());
  // Every pixel is black, so averaging straight alpha loses nothing at the edges.
  cv::resize(from, to, to.size(), 0, 0, cv::INTER_AREA);
  return encode_png_rgba(small);
}

}  // namespace morlix::render::core
