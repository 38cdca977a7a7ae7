// Real-size camera files and crafted ones: orientation wherever the Exif segment sits, and
// decodes that stop at their limits instead of holding a worker.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "fake_stages.hpp"
#include "jpeg_fixture.hpp"
#include "morlix/render/core/image_decode.hpp"

namespace morlix::render::core {
namespace {

using testing::Bytes;
using testing::JpegSegmentSpec;
using testing::JpegSpec;

// The picture size decides how large the encoded JPEG is. This lets the Exif lookup be checked in
// files the size of camera photos, with the given segments written after the JFIF header in order.
struct OrientationCase {
  std::string label;
  int width;
  int height;
  std::vector<JpegSegmentSpec> segments;
  int orientation;
};

class JpegOrientationTest : public ::testing::TestWithParam<OrientationCase> {};

TEST_P(JpegOrientationTest, ComesFromTheExifSegmentWhateverTheFileSize) {
  const auto& c = GetParam();
  JpegSpec spec;
  spec.quality = 95;
  spec.segments = c.segments;
  const Bytes jpeg = testing::encode_jpeg(testing::noisy_picture(c.width, c.height), spec);
  // The encoded file must fit within kMaxPhotoBytes, or the row would test a file the intake never
  // accepts.
  ASSERT_LE(jpeg.size(), kMaxPhotoBytes) << c.label;
  EXPECT_EQ(exif_orientation(jpeg), c.orientation) << c.label << ", " << jpeg.size() << " bytes";
}

// A segment of one repeated byte, used to push the Exif segment about 60,000 bytes further into
// the file.
Bytes filler(std::size_t size, std::uint8_t value) { return Bytes(size, value); }
// An APP1 payload that is not Exif, so the reader must look past an APP1 segment that does not
// match.
Bytes xmp() {
  const std::string text = "http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>";
  return Bytes(text.begin(), text.end());
}

// Orientation must be found in small and phone-sized files, in Intel and Motorola byte order, and
// behind other APP segments; with no Exif it must read as 1.
INSTANTIATE_TEST_SUITE_P(
    Table, JpegOrientationTest,
    ::testing::Values(
        OrientationCase{
            "small file", 64, 48, {{JPEG_APP0 + 1, testing::exif_orientation_payload(6)}}, 6},
        OrientationCase{"phone size, 3000 x 2000",
                        3000,
                        2000,
                        {{JPEG_APP0 + 1, testing::exif_orientation_payload(6)}},
                        6},
        OrientationCase{"phone size, Motorola order",
                        3000,
                        2000,
                        {{JPEG_APP0 + 1, testing::exif_orientation_payload(8, true)}},
                        8},
        OrientationCase{"behind an XMP segment and an ICC profile",
                        3000,
                        2000,
                        {{JPEG_APP0 + 1, xmp()},
                         {JPEG_APP0 + 2, filler(60'000, 0x11)},
                         {JPEG_APP0 + 1, testing::exif_orientation_payload(3)}},
                        3},
        OrientationCase{"no Exif at all", 3000, 2000, {{JPEG_APP0 + 1, xmp()}}, 1}),
    [](const auto& param_info) {
      std::string name;
      for (const char ch : param_info.param.label)
        name.push_back(std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_');
      return name;
    });

TEST(PhotoIntake, APhoneSizedSidewaysPhotoDecodesUpright) {
  JpegSpec spec;
  spec.quality = 95;
  spec.segments = {{JPEG_APP0 + 1, testing::exif_orientation_payload(6)}};
  const Bytes jpeg = testing::encode_jpeg(testing::noisy_picture(3000, 2000), spec);
  // 3u << 20 is 3 MiB; the file must be larger, so the test covers a real phone-sized upload.
  ASSERT_GT(jpeg.size(), 3u << 20) << "the fixture should be the size of a phone photo";
  const auto image = decode_image(jpeg);
  ASSERT_TRUE(image) << image.error().detail;
  // Orientation 6 turns the 3000 x 2000 picture on its side, so the decoded image must be taller
  // than it is wide.
  EXPECT_LT(image->width, image->height);
}

// A low noise of 8 keeps the progressive file small; a progressive file is made of several scans,
// which the repeated-scan test builds on.
Bytes progressive_photo(int width, int height) {
  JpegSpec spec;
  spec.progressive = true;
  return testing::encode_jpeg(testing::noisy_picture(width, height, 8), spec);
}

TEST(PhotoIntake, AnOrdinaryProgressivePhotoDecodes) {
  const auto image = decode_image(progressive_photo(640, 480));
  ASSERT_TRUE(image) << image.error().detail;
  EXPECT_EQ(image->width, 640);
}

TEST(PhotoIntake, RepeatedScansAreRefusedBeforeTheyAreDecoded) {
  // Each of the 2000 extra copies of the smallest scan asks for one more pass over the picture.
  const Bytes bomb = testing::repeat_a_scan(progressive_photo(256, 256), 2000);
  const auto started = std::chrono::steady_clock::now();
  const auto image = decode_image(bomb);
  ASSERT_FALSE(image);
  EXPECT_EQ(http_status(image.error().code), 400);
  EXPECT_EQ(image.error().code, ErrorCode::photo_unreadable);
  // The refusal must read as a bad photo, not a server fault: photo_unreadable, 400, and a detail
  // that mentions an ordinary photo.
  EXPECT_NE(image.error().detail.find("ordinary photo"), std::string::npos) << image.error().detail;
  // The refusal comes at the cap of scans, long before the 2,000th.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

TEST(PhotoIntake, ADecodePastItsDeadlineIsRefused) {
  DecodeGuard guard;
  // A zero deadline is over as soon as decoding starts, and running out of time counts as an
  // unreadable photo with 400.
  guard.deadline = std::chrono::milliseconds(0);
  const auto image = decode_image(progressive_photo(1024, 768), kDecodeMaxSide, guard);
  ASSERT_FALSE(image);
  EXPECT_EQ(http_status(image.error().code), 400);
  EXPECT_EQ(image.error().code, ErrorCode::photo_unreadable);
}

TEST(PhotoIntake, ADecodeStopsWhenItsCallerGivesUp) {
  std::atomic<int> asked = 0;
  DecodeGuard guard;
  // The hook answers false for its first three calls and true from the fourth on, so decoding
  // stops partway. That stop is reported as shutting_down with 503, a server-side stop rather than
  // a bad photo.
  guard.cancelled = [&] { return ++asked > 3; };
  const auto image = decode_image(progressive_photo(1024, 768), kDecodeMaxSide, guard);
  ASSERT_FALSE(image);
  EXPECT_EQ(http_status(image.error().code), 503);
  EXPECT_EQ(image.error().code, ErrorCode::shutting_down);
}

}  // namespace
}  // namespace morlix::render::core
