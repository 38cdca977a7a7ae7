/*
 * Checks that literal_brotli_stream turns any non-empty buffer into a stream that
 * decompress_brotli reads back byte for byte, adding at most 20 bytes, and that it refuses empty
 * input.
 */
#include "literal_brotli.hpp"

#include <gtest/gtest.h>

#include <random>

#include "brotli_stream.hpp"

namespace morlix::shell {
namespace {

// kind 0 gives random bytes seeded by the size, so each run repeats them; kind 1 gives all zeros;
// kind 2 gives counting bytes that wrap at 256.
std::vector<std::uint8_t> pattern(std::size_t n, int kind) {
  std::vector<std::uint8_t> d(n);
  std::mt19937 rng(static_cast<unsigned>(n));
  for (std::size_t i = 0; i < n; ++i) {
    d[i] = kind == 0   ? static_cast<std::uint8_t>(rng())
           : kind == 1 ? 0
                       : static_cast<std::uint8_t>(i);
  }
  return d;
}

TEST(LiteralBrotli, RoundTripsThroughTheDecoderAsOneLastMetaBlock) {
  // The expected first byte changes as the size passes 65536 and again as it passes 1048576.
  const struct {
    std::size_t size;
    std::uint8_t first;
  } cases[] = {
      {1, 0x1b},     {5, 0x1b},     {6, 0x1b},      {130, 0x1b},     {1634, 0x1b},    {22594, 0x1b},
      {65536, 0x1b}, {65537, 0x5b}, {300000, 0x5b}, {1048576, 0x5b}, {1048577, 0x9b},
  };
  for (const auto& c : cases) {
    for (int kind = 0; kind < 3; ++kind) {
      SCOPED_TRACE(std::to_string(c.size) + " bytes, kind " + std::to_string(kind));
      const auto data = pattern(c.size, kind);
      const auto stream = literal_brotli_stream(data);
      ASSERT_TRUE(stream.has_value());
      EXPECT_EQ((*stream)[0], c.first);
      EXPECT_LE(stream->size(), c.size + 20);
      const auto back = decompress_brotli(*stream);
      ASSERT_TRUE(back.has_value());
      EXPECT_TRUE(*back == data);
    }
  }
}

TEST(LiteralBrotli, RefusesEmptyInput) { EXPECT_FALSE(literal_brotli_stream({}).has_value()); }

}  // namespace
}  // namespace morlix::shell
