#include "morlix/render/core/byte_range.hpp"

#include <gtest/gtest.h>

namespace morlix::render::core {
namespace {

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
                      RangeCase{"bytes=9-3", 100, RangeVerdict::whole},
                      RangeCase{"bytes=0-1,5-6", 100, RangeVerdict::whole},
                      RangeCase{"items=0-1", 100, RangeVerdict::whole},
                      RangeCase{"bytes=a-b", 100, RangeVerdict::whole},
                      RangeCase{"bytes=-", 100, RangeVerdict::whole},
                      RangeCase{"bytes=18446744073709551616-", 100, RangeVerdict::whole}));

}  // namespace
}  // namespace morlix::render::core
