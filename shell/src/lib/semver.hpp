#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace morlix::shell {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre;    // pre-release identifiers, without the '-'
  std::string build;  // build metadata, without the '+'

  std::string text() const;
  friend bool operator==(const SemVer&, const SemVer&) = default;
};

struct SemVerParse {
  std::optional<SemVer> version;  // absent when the text is not a semantic version
  std::string error;
};

// MAJOR.MINOR.PATCH[-PRE][+BUILD] with numbers free of leading zeros.
SemVerParse parse_semver(std::string_view text);

}  // namespace morlix::shell
