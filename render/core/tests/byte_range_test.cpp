/*
 * Checks resolve_range, which reads an optional Range header against a file size. It answers
 * whole, unsatisfiable, or partial with an inclusive first and last byte. The checks cover a table
 * of single headers and headers that list many ranges.
 */
#include "morlix/render/core/byte_range.hpp"

#include <gtest/gtest.h>

namespace morlix::render::core {
namespace {

// first and last are inclusive byte offsets, compared only for partial verdicts.
struct RangeCase {
  std::optional<std::string> header;
  std::uint64_t size;
  RangeVerdict verdict;
  std::uint64_t first = 0;
  std::uint64_t last = 0;
};

class RangeTest : public ::testing::TestWithParam<RangeCase> {};

TEST_P(RangeTest, Resolves) {
  const auto& c = GetParam();
  const auto got =
      resolve_range(c.header ? std::optional<std::string_view>(*c.header) : std::nullopt, c.size);
  EXPECT_EQ(got.verdict, c.verdict) << c.header.value_or("<none>");
  if (c.verdict == RangeVerdict::partial) {
    EXPECT_EQ(got.range.first, c.first) << *c.header;
    EXPECT_EQ(got.range.last, c.last) << *c.header;
  }
}

// Worked cases on 100 bytes: bytes=-10 is the last ten bytes, 90 to 99, and bytes=-500 and 90-500
// clamp to the file. bytes=0-1,5-6 has two separate pieces and gets the whole body, as does an
// unknown unit. 200-300,0-4 drops the part past the end and serves 0 to 4. 18446744073709551616 is
// 2 to the 64th, one past the largest uint64, and is refused.
INSTANTIATE_TEST_SUITE_P(
    Table, RangeTest,
    ::testing::Values(RangeCase{std::nullopt, 100, RangeVerdict::whole},
                      RangeCase{"bytes=0-9", 100, RangeVerdict::partial, 0, 9},
                      RangeCase{"bytes=90-", 100, RangeVerdict::partial, 90, 99},
                      RangeCase{"bytes=90-500", 100, RangeVerdict::partial, 90, 99},
                      RangeCase{"bytes=-10", 100, RangeVerdict::partial, 90, 99},
                      RangeCase{"bytes=-500", 100, RangeVerdict::partial, 0, 99},
                      RangeCase{" bytes= 5 - 5 ", 100, RangeVerdict::partial, 5, 5},
                      RangeCase{"bytes=100-", 100, RangeVerdict::unsatisfiable},
                      RangeCase{"bytes=-0", 100, RangeVerdict::unsatisfiable},
                      RangeCase{"bytes=0-", 0, RangeVerdict::unsatisfiable},
                      RangeCase{"bytes=0-1,5-6", 100, RangeVerdict::whole},
                      RangeCase{"items=0-1", 100, RangeVerdict::whole},
                      // Malformed byte ranges are refused, not ignored.
                      RangeCase{"bytes=9-3", 100, RangeVerdict::unsatisfiable},
                      RangeCase{"bytes=a-b", 100, RangeVerdict::unsatisfiable},
                      RangeCase{"bytes=-", 100, RangeVerdict::unsatisfiable},
                      RangeCase{"bytes=", 100, RangeVerdict::unsatisfiable},
                      RangeCase{"bytes=5", 100, RangeVerdict::unsatisfiable},
                      RangeCase{"bytes=+5-9", 100, RangeVerdict::unsatisfiable},
                      RangeCase{"bytes=0x10-", 100, RangeVerdict::unsatisfiable},
                      RangeCase{"bytes=0-1,x", 100, RangeVerdict::unsatisfiable},
                      RangeCase{"bytes=18446744073709551616-", 100, RangeVerdict::unsatisfiable},
                      // Overlapping and adjacent ranges are one.
                      RangeCase{"bytes=0-9,5-20", 100, RangeVerdict::partial, 0, 20},
                      RangeCase{"bytes=10-19,0-9", 100, RangeVerdict::partial, 0, 19},
                      RangeCase{"bytes=0-0,0-0,0-0,-100", 100, RangeVerdict::partial, 0, 99},
                      RangeCase{"bytes=0-9, ,20-", 100, RangeVerdict::whole},
                      RangeCase{"bytes=200-300,0-4", 100, RangeVerdict::partial, 0, 4},
                      RangeCase{"bytes=200-300,400-", 100, RangeVerdict::unsatisfiable}));

// Thousands of overlapping ranges once built a body hundreds of times the file's size.
TEST(RangeLimits, ManyRangesAnswerTheWholeBodyAtMost) {
  std::string header = "bytes=";
  // 2700 open-ended ranges whose starts cycle through 0 to 49 all overlap, and so many ranges are
  // answered with the whole body.
  for (int i = 0; i < 2700; ++i) header += (i > 0 ? "," : "") + std::to_string(i % 50) + "-";
  EXPECT_EQ(resolve_range(header, 4096).verdict, RangeVerdict::whole);
  std::string few = "bytes=0-99";
  // Exactly kMaxListedRanges copies of 0-99 are still merged into one partial range, 0 to 99.
  for (std::size_t i = 1; i < kMaxListedRanges; ++i) few += ",0-99";
  const auto answer = resolve_range(few, 4096);
  EXPECT_EQ(answer.verdict, RangeVerdict::partial);
  EXPECT_EQ(answer.range.last, 99u);
}

}  // namespace
}  // namespace morlix::render::core
