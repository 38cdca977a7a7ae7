/*
 * Checks parse_semver against a table of versions. A well-formed string must give the expected
 * SemVer with an empty error. A malformed one, including a part that overflows, must give no
 * version and a non-empty error.
 */
#include "semver.hpp"

#include <gtest/gtest.h>

namespace morlix::shell {
namespace {

TEST(SemVer, ParsesVersionsAndRefusesMalformedOnes) {
  const struct {
    std::string_view text;
    std::optional<SemVer> expected;
  } cases[] = {
      {"1.5.0", SemVer{1, 5, 0, "", ""}},
      {"0.0.1", SemVer{0, 0, 1, "", ""}},
      {"10.20.30-rc.1+build.7", SemVer{10, 20, 30, "rc.1", "build.7"}},
      {"1.0.0-alpha-1", SemVer{1, 0, 0, "alpha-1", ""}},
      {"1.0.0+001", SemVer{1, 0, 0, "", "001"}},
      {"1.5", std::nullopt},
      {"1.5.0.0", std::nullopt},
      {"01.5.0", std::nullopt},
      {"1.5.x", std::nullopt},
      {"1.5.-1", std::nullopt},
      {"1.5.0-", std::nullopt},
      {"1.5.0-01", std::nullopt},
      {"1.5.0-a..b", std::nullopt},
      {"1.5.0+", std::nullopt},
      {"", std::nullopt},
      {"99999999999999999999.0.0", std::nullopt},
  };
  for (const auto& c : cases) {
    const SemVerParse p = parse_semver(c.text);
    EXPECT_EQ(p.version, c.expected) << c.text;
    // An error is present exactly when no version is expected, so a failure without a message
    // fails here, and so does a version returned together with a message.
    EXPECT_EQ(p.error.empty(), c.expected.has_value()) << c.text;
    if (p.version) {
      // Round trip: text() must rebuild the input exactly, prerelease and build parts included.
      EXPECT_EQ(p.version->text(), c.text);
    }
  }
}

}  // namespace
}  // namespace morlix::shell
