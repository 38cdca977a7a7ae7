#pragma once
// JPEG files made at test time: real sizes, chosen EXIF segments, and crafted scan repeats.
#include <jpeglib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "morlix/render/image.hpp"

namespace morlix::render::testing {

using Bytes = std::vector<std::uint8_t>;

struct JpegSegmentSpec {
  int marker;  // e.g. JPEG_APP0 + 1
  Bytes payload;
};

struct JpegSpec {
  int quality = 90;
  bool progressive = false;
  std::vector<JpegSegmentSpec> segments;  // written right after the JFIF header, in order
};

// An APP1 Exif payload whose only entry is the orientation, in Intel or Motorola order.
inline Bytes exif_orientation_payload(int orientation, bool big_endian = false) {
  const auto o = static_cast<std::uint8_t>(orientation);
  if (big_endian) {
    return {'E',  'x', 'i', 'f', 0, 0, 'M', 'M', 0, 0x2A, 0, 0, 0, 8, 0, 1, 0x01,
            0x12, 0,   3,   0,   0, 0, 1,   0,   o, 0,    0, 0, 0, 0, 0, 0, 0};
  }
  return {'E',  'x', 'i', 'f', 0, 0, 'I', 'I', 0x2A, 0, 8, 0, 0, 0, 1, 0, 0x12,
          0x01, 3,   0,   1,   0, 0, 0,   o,   0,    0, 0, 0, 0, 0, 0, 0, 0};
}

inline Bytes encode_jpeg(const RgbaImage& image, const JpegSpec& spec = {}) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(image.width);
  info.image_height = static_cast<JDIMENSION>(image.height);
  info.input_components = 4;
  info.in_color_space = JCS_EXT_RGBA;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, spec.quality, TRUE);
  if (spec.progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  for (const auto& segment : spec.segments) {
    jpeg_write_marker(&info, segment.marker, segment.payload.data(),
                      static_cast<unsigned int>(segment.payload.size()));
  }
  const std::size_t stride = static_cast<std::size_t>(image.width) * 4;
  while (info.next_scanline < info.image_height) {
    auto* row = const_cast<JSAMPLE*>(image.pixels.data() + info.next_scanline * stride);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  Bytes out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

// A photo-like picture: smooth colour with sensor-like noise, so it compresses as a camera
// file does (megabytes at full size).
inline RgbaImage noisy_picture(int width, int height, int noise = 24) {
  RgbaImage image{width, height,
                  std::vector<std::uint8_t>(static_cast<std::size_t>(width) *
                                            static_cast<std::size_t>(height) * 4)};
  std::minstd_rand random(7);
  std::size_t i = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x, i += 4) {
      const int base[3] = {x * 255 / width, y * 255 / height, 128};
      for (int c = 0; c < 3; ++c) {
        const int value =
            base[c] + static_cast<int>(random() % static_cast<unsigned>(2 * noise + 1)) - noise;
        image.pixels[i + static_cast<std::size_t>(c)] =
            static_cast<std::uint8_t>(value < 0     ? 0
                                      : value > 255 ? 255
                                                    : value);
      }
      image.pixels[i + 3] = 255;
    }
  }
  return image;
}

// The progressive file with its smallest scan repeated `extra` more times before the end:
// each copy makes a decoder pass over the whole picture once more.
inline Bytes repeat_a_scan(const Bytes& jpeg, int extra) {
  std::size_t best_start = 0;
  std::size_t best_size = jpeg.size();
  for (std::size_t i = 0; i + 1 < jpeg.size(); ++i) {
    if (jpeg[i] != 0xFF || jpeg[i + 1] != 0xDA) continue;
    // The scan runs to the next marker other than a stuffed byte or a restart.
    std::size_t end = i + 2;
    while (end + 1 < jpeg.size() && !(jpeg[end] == 0xFF && jpeg[end + 1] != 0 &&
                                      (jpeg[end + 1] < 0xD0 || jpeg[end + 1] > 0xD7)))
      ++end;
    if (end - i < best_size) best_start = i, best_size = end - i;
    i = end - 1;
  }
  const std::size_t eoi = jpeg.size() - 2;
  Bytes out(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(eoi));
  const auto first = jpeg.begin() + static_cast<std::ptrdiff_t>(best_start);
  for (int n = 0; n < extra; ++n)
    out.insert(out.end(), first, first + static_cast<std::ptrdiff_t>(best_size));
  out.insert(out.end(), {0xFF, 0xD9});
  return out;
}

}  // namespace morlix::render::testing
