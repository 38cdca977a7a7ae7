/*
 * Tests the image probe and decoder against hand-built headers, fixture files and damaged
 * encodings. The byte builders write just enough of a PNG, JPEG or WebP header for probe_image to
 * read a size, and the ProbeTest table checks the side and megapixel limits and the refusal of
 * other content. DecodeTest reads fixtures stored with different EXIF orientations and checks that
 * the decoded picture is upright by sampling pixels near opposite edges. The DamagedPhoto table
 * encodes one picture in each format, then truncates or corrupts copies of it, and expects each
 * damaged copy to be refused as unreadable while whole files still decode.
 */
#include <gtest/gtest.h>
#include <webp/encode.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "fake_stages.hpp"
#include "jpeg_fixture.hpp"
#include "morlix/render/core/image_decode.hpp"
#include "morlix/render/core/image_probe.hpp"

namespace morlix::render::core {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds the bytes from a C string, so they end at the first NUL in the literal.
Bytes bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }
// Appends v as four bytes, most significant first, which is the order PNG uses for its integers.
void put_be32(Bytes& b, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(v >> s));
}
// Appends the low n bytes of v, least significant first, as RIFF and WebP fields are stored. An n
// of 2 or 3 drops the higher bytes.
void put_le(Bytes& b, std::uint32_t v, int n) {
  for (int i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Writes the PNG signature and an IHDR chunk that declares w by h. The trailing bytes fill the
// remaining IHDR fields and its checksum with fixed values, so accepted rows show the probe takes
// the size without checking that checksum.
Bytes png_header(std::uint32_t w, std::uint32_t h) {
  Bytes b = bytes("\x89PNG\r\n\x1a\n");
  put_be32(b, 13);
  b.insert(b.end(), {'I', 'H', 'D', 'R'});
  put_be32(b, w);
  put_be32(b, h);
  b.insert(b.end(), {8, 6, 0, 0, 0, 0, 0, 0, 0});
  return b;
}

// Writes a start marker, an optional APP0 segment and a progressive frame header, which stores
// height before width. With with_app false, the frame follows the start marker directly.
Bytes jpeg_header(std::uint16_t w, std::uint16_t h, bool with_app = true) {
  Bytes b = {0xFF, 0xD8};
  if (with_app) b.insert(b.end(), {0xFF, 0xE0, 0x00, 0x06, 'J', 'F', 'I', 'F'});
  b.insert(b.end(), {0xFF, 0xFF, 0xC2, 0x00, 0x11, 0x08});  // a fill byte, then progressive SOF
  b.insert(b.end(), {static_cast<std::uint8_t>(h >> 8), static_cast<std::uint8_t>(h),
                     static_cast<std::uint8_t>(w >> 8), static_cast<std::uint8_t>(w)});
  // The length field counts its own two bytes, so 2 + 1 + 4 + 10 makes the 17 bytes it declares.
  b.insert(b.end(), 10, 0);
  return b;
}

// Wraps one chunk of the given four-character kind in a RIFF/WEBP container whose RIFF and chunk
// sizes are fixed values. VP8 stores 16-bit sizes after its start code. VP8L packs width minus one
// and height minus one into 14-bit fields. VP8X stores them as 24-bit fields after a flags byte.
Bytes webp_header(const char* kind, std::uint32_t w, std::uint32_t h, std::uint8_t flags = 0) {
  Bytes b = bytes("RIFF");
  put_le(b, 100, 4);
  b.insert(b.end(), {'W', 'E', 'B', 'P'});
  b.insert(b.end(), kind, kind + 4);
  put_le(b, 20, 4);
  if (std::string_view(kind) == "VP8 ") {
    b.insert(b.end(), {0x10, 0x02, 0x00, 0x9D, 0x01, 0x2A});
    put_le(b, w, 2);
    put_le(b, h, 2);
  } else if (std::string_view(kind) == "VP8L") {
    b.push_back(0x2F);
    // For 33x17 the packed value is 32 | (16 << 14) = 262176.
    put_le(b, (w - 1) | ((h - 1) << 14), 4);
  } else {
    b.insert(b.end(), {flags, 0, 0, 0});
    put_le(b, w - 1, 3);
    put_le(b, h - 1, 3);
  }
  b.resize(b.size() + 16, 0);
  return b;
}

Bytes truncated(Bytes b, std::size_t n) {
  b.resize(n);
  return b;
}

// A status of 0 expects acceptance with the given size. Any other value is the HTTP status the
// refusal must map to.
struct ProbeCase {
  std::string label;
  Bytes data;
  int status;  // 0: accepted
  int width = 0;
  int height = 0;
};

class ProbeTest : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(ProbeTest, JudgesByContentAndSize) {
  const auto& c = GetParam();
  const auto got = probe_image(c.data);
  if (c.status == 0) {
    ASSERT_TRUE(got) << c.label << ": " << got.error().detail;
    EXPECT_EQ(got->width, c.width) << c.label;
    EXPECT_EQ(got->height, c.height) << c.label;
  } else {
    ASSERT_FALSE(got) << c.label;
    // Refusals are compared through http_status, so the table fixes the status clients see rather
    // than the exact error code.
    EXPECT_EQ(http_status(got.error().code), c.status) << c.label;
    EXPECT_FALSE(got.error().detail.empty());
  }
}

// The rows place the limits: a side of 12000 passes and 12001 fails. 8000 x 6251 is 50,008,000
// pixels and fails, while 10000 x 5000 is exactly 50,000,000 and passes. The truncated PNG keeps
// 20 bytes, ending after the width and before the height. The 16384-wide VP8L still fits its
// 14-bit field as 16383 but is over the side limit.
INSTANTIATE_TEST_SUITE_P(
    Table, ProbeTest,
    ::testing::Values(
        ProbeCase{"png", png_header(640, 480), 0, 640, 480},
        ProbeCase{"png at the side limit", png_header(12000, 4000), 0, 12000, 4000},
        ProbeCase{"png one over the side limit", png_header(12001, 10), 400},
        ProbeCase{"png over 50 megapixels", png_header(8000, 6251), 400},
        ProbeCase{"png exactly 50 megapixels", png_header(10000, 5000), 0, 10000, 5000},
        ProbeCase{"png zero width", png_header(0, 10), 400},
        ProbeCase{"png huge dimension", png_header(0x7FFFFFFF, 1), 400},
        ProbeCase{"png truncated", truncated(png_header(10, 10), 20), 400},
        ProbeCase{"jpeg", jpeg_header(4000, 3000), 0, 4000, 3000},
        ProbeCase{"jpeg without app segment", jpeg_header(10, 20, false), 0, 10, 20},
        ProbeCase{"jpeg too wide", jpeg_header(12001, 100), 400},
        ProbeCase{"jpeg truncated before frame", Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x40, 1, 2},
                  400},
        ProbeCase{"jpeg scan before frame", Bytes{0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x02}, 400},
        ProbeCase{"webp lossy", webp_header("VP8 ", 300, 200), 0, 300, 200},
        ProbeCase{"webp lossless", webp_header("VP8L", 16384, 1), 400},
        ProbeCase{"webp lossless small", webp_header("VP8L", 33, 17), 0, 33, 17},
        ProbeCase{"webp extended", webp_header("VP8X", 1000, 999), 0, 1000, 999},
        ProbeCase{"webp animated", webp_header("VP8X", 10, 10, 0x02), 400},
        ProbeCase{"gif", bytes("GIF89a\x01\x00\x01\x00"), 400},
        ProbeCase{"text", bytes("hello, world"), 400}, ProbeCase{"empty", Bytes{}, 400}),
    [](const auto& param_info) {
      // gtest parameter names may hold only letters, digits and underscores, so each other
      // character of the label becomes an underscore.
      std::string name;
      for (const char c : param_info.param.label)
        name.push_back(std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
      return name;
    });

// Reads a fixture whole from the test data directory. A missing file gives empty bytes, which
// DecodeTest asserts against before decoding.
Bytes fixture(const std::string& name) {
  std::ifstream in(std::filesystem::path(MORLIX_CORE_TEST_DATA) / name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The fixtures are a 40x20 picture, red on the left half and blue on the right, stored with
// different EXIF orientations. Upright, the red half ends where the table says.
enum class RedAt { left, right, top, bottom };

// orientation is the EXIF value exif_orientation must report. width and height are the upright
// size, which swaps 40x20 to 20x40 for orientations 6 and 8.
struct DecodeCase {
  std::string file;
  int orientation;
  int width;
  int height;
  RedAt red;
};

class DecodeTest : public ::testing::TestWithParam<DecodeCase> {};

// Indexes the RGBA pixel at (x, y) as (y * width + x) * 4, computed in size_t. It counts as red
// when red is high, blue is low and alpha is full.
bool reddish(const RgbaImage& image, int x, int y) {
  const auto* p =
      &image.pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
                     static_cast<std::size_t>(x)) *
                    4];
  return p[0] > 150 && p[2] < 100 && p[3] == 255;
}

TEST_P(DecodeTest, DecodesUpright) {
  const auto& c = GetParam();
  const Bytes data = fixture(c.file);
  ASSERT_FALSE(data.empty()) << c.file;
  EXPECT_EQ(exif_orientation(data), c.orientation) << c.file;
  const auto image = decode_image(data);
  ASSERT_TRUE(image) << c.file << ": " << image.error().detail;
  ASSERT_EQ(image->width, c.width) << c.file;
  ASSERT_EQ(image->height, c.height) << c.file;
  const int w = image->width;
  const int h = image->height;
  bool red_first;
  bool red_second;
  // Samples two pixels, each two in from opposite edges along the middle row or column, and
  // exactly one of them must be red. For rotated6, which is 20x40 with red on top, these are (10,
  // 2) and (10, 37).
  if (c.red == RedAt::left || c.red == RedAt::right) {
    red_first = reddish(*image, 2, h / 2);
    red_second = reddish(*image, w - 3, h / 2);
  } else {
    red_first = reddish(*image, w / 2, 2);
    red_second = reddish(*image, w / 2, h - 3);
  }
  const bool red_expected_first = c.red == RedAt::left || c.red == RedAt::top;
  EXPECT_EQ(red_first, red_expected_first) << c.file;
  EXPECT_EQ(red_second, !red_expected_first) << c.file;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DecodeTest,
                         ::testing::Values(DecodeCase{"upright.jpg", 1, 40, 20, RedAt::left},
                                           DecodeCase{"rotated6.jpg", 6, 20, 40, RedAt::top},
                                           DecodeCase{"rotated8.jpg", 8, 20, 40, RedAt::bottom},
                                           DecodeCase{"rotated3.jpg", 3, 40, 20, RedAt::right},
                                           DecodeCase{"mirrored2.jpg", 2, 40, 20, RedAt::right},
                                           DecodeCase{"rotated6.png", 6, 20, 40, RedAt::top},
                                           DecodeCase{"cmyk.jpg", 1, 40, 20, RedAt::left},
                                           DecodeCase{"plain.webp", 1, 40, 20, RedAt::left},
                                           DecodeCase{"lossy.webp", 1, 40, 20, RedAt::left}));

// A still WebP container whose EXIF chunk says "rotate 90 degrees clockwise".
TEST(Decode, ReadsOrientationFromAWebpExifChunk) {
  // A RIFF size of zero, then a 10-byte VP8X chunk whose canvas is stored minus one (39 and 19 for
  // 40x20), then an EXIF chunk holding a TIFF block. No picture chunk follows, and only
  // exif_orientation reads these bytes.
  Bytes b = bytes("RIFF");
  put_le(b, 0, 4);
  b.insert(b.end(), {'W', 'E', 'B', 'P', 'V', 'P', '8', 'X'});
  put_le(b, 10, 4);
  b.insert(b.end(), {0x08, 0, 0, 0});  // has EXIF
  put_le(b, 39, 3);
  put_le(b, 19, 3);
  const Bytes tiff = {'I', 'I', 0x2A, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3,
                      0,   1,   0,    0, 0, 6, 0, 0, 0, 0, 0,    0,    0};
  b.insert(b.end(), {'E', 'X', 'I', 'F'});
  // The EXIF chunk size comes from the block itself, so the reader finds exactly its end.
  put_le(b, static_cast<std::uint32_t>(tiff.size()), 4);
  b.insert(b.end(), tiff.begin(), tiff.end());
  EXPECT_EQ(exif_orientation(b), 6);
  b[b.size() - 8] = 3;  // the same chunk saying "upside down"
  EXPECT_EQ(exif_orientation(b), 3);
}

TEST(Decode, ExpandsGreyToRgb) {
  const auto image = decode_image(fixture("gray.jpg"));
  ASSERT_TRUE(image);
  ASSERT_EQ(image->width, 40);
  // (10 * 40 + 30) * 4 is the pixel at x 30, y 10 of the 40-wide picture. Grey input must come out
  // with equal red, green and blue and full alpha.
  const auto* p = &image->pixels[(10 * 40 + 30) * 4];
  EXPECT_EQ(p[0], p[1]);
  EXPECT_EQ(p[1], p[2]);
  EXPECT_EQ(p[3], 255);
}

TEST(Decode, KeepsAlphaOfTransparentPixels) {
  const auto image = decode_image(fixture("half_transparent.png"));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->pixels[3], 255);  // red half opaque
  // (width - 1) * 4 + 3 is the alpha byte of the last pixel in the first row.
  EXPECT_EQ(image->pixels[(static_cast<std::size_t>(image->width) - 1) * 4 + 3],
            0);  // right half clear
}

TEST(Decode, ReducesLargePhotosToTheLimit) {
  const RgbaImage big = testing::test_picture(3000, 1000);
  // With a limit of 1500, the 3000x1000 picture comes out at 1500x500 with its shape kept, in 1500
  // * 500 * 4 = 3,000,000 bytes.
  const auto image = decode_image(testing::encode_png(big), 1500);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 1500);
  EXPECT_EQ(image->height, 500);
  EXPECT_EQ(image->pixels.size(), 1500u * 500u * 4u);
}

// Where the first scan's entropy-coded data starts: just past the SOS segment.
std::size_t scan_data_start(const Bytes& jpeg) {
  // The scan starts past the two-byte start marker and stops three short of the end so both length
  // bytes can be read. The SOS length counts its own two bytes, so i + 2 + length lands on the
  // first scan byte. Without an SOS marker, the whole size is returned.
  for (std::size_t i = 2; i + 3 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) return i + 2 + (jpeg[i + 2] << 8 | jpeg[i + 3]);
  }
  return jpeg.size();
}

Bytes cut_to(Bytes b, double share) {
  // Keeps the first size * share bytes, rounded down; for example, 3000 bytes cut to a third keeps
  // 1000.
  b.resize(static_cast<std::size_t>(static_cast<double>(b.size()) * share));
  return b;
}

// A marker dropped into the middle of the picture data, as a broken transfer leaves one.
Bytes with_marker_in_scan(Bytes b, std::uint8_t marker) {
  const std::size_t start = scan_data_start(b);
  // The midpoint between the first scan byte and the end of the file. The two bytes there are
  // overwritten, so the length stays the same.
  const std::size_t at = start + (b.size() - start) / 2;
  b[at] = 0xFF;
  b[at + 1] = marker;
  return b;
}

// Stray bytes between the whole picture and its end marker, as some cameras write them.
Bytes with_bytes_before_end(Bytes b) {
  // The three zero bytes go just before the last two bytes, the end marker.
  b.insert(b.end() - 2, {0x00, 0x00, 0x00});
  return b;
}

// Encodes rows of width * 4 bytes with libwebp, lossy at quality 90 or lossless. The library
// allocates the output, so the bytes are copied out and the buffer is released with WebPFree.
Bytes encode_webp(const RgbaImage& image, bool lossless) {
  std::uint8_t* out = nullptr;
  const int stride = image.width * 4;
  const std::size_t size =
      lossless
          ? WebPEncodeLosslessRGBA(image.pixels.data(), image.width, image.height, stride, &out)
          : WebPEncodeRGBA(image.pixels.data(), image.width, image.height, stride, 90, &out);
  Bytes b(out, out + size);
  WebPFree(out);
  return b;
}

// The PNG with one byte of its picture data changed, so the chunk's checksum fails.
Bytes with_flipped_idat_byte(Bytes b) {
  // The scan starts past the 8-byte signature, and the bound keeps i + 10 inside the data. i is
  // the chunk type, so i + 10 is the seventh data byte. XOR with 0x55 always changes that byte,
  // leaving the stored checksum stale. A PNG without IDAT comes back unchanged.
  for (std::size_t i = 8; i + 12 < b.size(); ++i) {
    if (std::memcmp(b.data() + i, "IDAT", 4) == 0) {
      b[i + 10] ^= 0x55;
      return b;
    }
  }
  return b;
}

// With refused false, the bytes must still decode to the full 96-pixel-wide picture.
struct DamagedCase {
  std::string label;
  Bytes data;
  bool refused;
};

class DamagedPhoto : public ::testing::TestWithParam<DamagedCase> {};

// A photo cut short or garbled must never reach the cut-out as a half-grey picture; the
// whole one, and the harmless slips of real cameras, still decode.
TEST_P(DamagedPhoto, IsRefusedAsUnreadable) {
  const DamagedCase& c = GetParam();
  const auto image = decode_image(c.data);
  if (!c.refused) {
    ASSERT_TRUE(image) << c.label << ": " << image.error().detail;
    EXPECT_EQ(image->width, 96) << c.label;
    return;
  }
  ASSERT_FALSE(image) << c.label << " decoded as " << image->width << "x" << image->height;
  EXPECT_EQ(http_status(image.error().code), 400) << c.label;
  // A refusal must carry photo_unreadable and the phrase below, not just any code that maps to
  // 400.
  EXPECT_EQ(image.error().code, ErrorCode::photo_unreadable) << c.label;
  EXPECT_NE(image.error().detail.find("damaged or incomplete"), std::string::npos)
      << c.label << ": " << image.error().detail;
}

std::vector<DamagedCase> damaged_cases() {
  // One 96x64 picture is encoded five ways, so each kind of damage applies to a whole encoding of
  // the same content.
  const RgbaImage picture = testing::noisy_picture(96, 64);
  const Bytes jpeg = testing::encode_jpeg(picture);
  const Bytes progressive = testing::encode_jpeg(picture, {.progressive = true, .segments = {}});
  const Bytes png = testing::encode_png(picture);
  const Bytes lossy = encode_webp(picture, false);
  const Bytes lossless = encode_webp(picture, true);
  // Only the whole files and the JPEG with stray bytes before its end marker must decode. Every
  // cut, planted marker or garbled chunk must be refused. The header cut keeps the SOS segment
  // plus four scan bytes.
  return {
      {"jpeg whole", jpeg, false},
      {"jpeg with stray bytes before its end marker", with_bytes_before_end(jpeg), false},
      {"progressive jpeg whole", progressive, false},
      {"jpeg cut to a third", cut_to(jpeg, 1.0 / 3), true},
      {"jpeg cut to a half", cut_to(jpeg, 0.5), true},
      {"jpeg missing its last rows", cut_to(jpeg, 0.97), true},
      {"jpeg cut right after its header",
       Bytes(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(scan_data_start(jpeg)) + 4),
       true},
      {"progressive jpeg cut to a third", cut_to(progressive, 1.0 / 3), true},
      {"progressive jpeg cut to nine tenths", cut_to(progressive, 0.9), true},
      {"jpeg with a restart marker inside its scan", with_marker_in_scan(jpeg, 0xD3), true},
      {"jpeg with an end marker inside its scan", with_marker_in_scan(jpeg, 0xD9), true},
      {"png cut to a half", cut_to(png, 0.5), true},
      {"png missing its end", cut_to(png, 0.98), true},
      {"png with a garbled picture chunk", with_flipped_idat_byte(png), true},
      {"lossy webp cut to a half", cut_to(lossy, 0.5), true},
      {"lossy webp cut to nine tenths", cut_to(lossy, 0.9), true},
      {"lossless webp cut to a half", cut_to(lossless, 0.5), true},
  };
}

// Uses the same label-to-name rule as the probe table.
INSTANTIATE_TEST_SUITE_P(Table, DamagedPhoto, ::testing::ValuesIn(damaged_cases()),
                         [](const ::testing::TestParamInfo<DamagedCase>& param_info) {
                           std::string name;
                           for (const char c : param_info.param.label)
                             name.push_back(std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
                           return name;
                         });

}  // namespace
}  // namespace morlix::render::core
