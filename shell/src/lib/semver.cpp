/*
 * Parses and prints semantic versions. parse_semver peels off the build metadata, then the
 * pre-release part, then splits the rest into three numbers, and returns the first error it finds
 * as text. SemVer::text joins the fields back in the same shape.
 */
#include "semver.hpp"

#include <charconv>
#include <utility>

namespace morlix::shell {
namespace {

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

bool is_ident_char(char c) noexcept {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// Empty error text on success.
std::string parse_number(std::string_view part, std::string_view what, std::uint64_t& value) {
  // An overflowing number such as major 18446744073709551616 fails from_chars and is reported as
  // not a number. "0" alone passes, while "01" does not.
  if (part.empty()) return std::string(what) + " number is missing";
  if (part.size() > 1 && part.front() == '0') {
    return std::string(what) + " number has a leading zero";
  }
  const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
  if (ec != std::errc{} || end != part.data() + part.size()) {
    return std::string(what) + " number is not a number: " + std::string(part);
  }
  return {};
}

// Dot-separated identifiers; numeric ones in the pre-release part must not have leading zeros.
bool valid_identifiers(std::string_view part, bool numeric_rule) {
  if (part.empty()) return false;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = part.find('.', start);
    const std::string_view id =
        part.substr(start, dot == std::string_view::npos ? dot : dot - start);
    if (id.empty()) return false;
    bool all_digits = true;
    for (char c : id) {
      if (!is_ident_char(c)) return false;
      all_digits = all_digits && is_digit(c);
    }
    // Build metadata passes false here, so "+001" is accepted there while "-rc.01" is refused. A
    // mixed identifier such as "0a" is not all digits and passes either way.
    if (numeric_rule && all_digits && id.size() > 1 && id.front() == '0') return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

}  // namespace

std::string SemVer::text() const {
  std::string out =
      std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre.empty()) out += "-" + pre;
  if (!build.empty()) out += "+" + build;
  return out;
}

SemVerParse parse_semver(std::string_view text) {
  const auto fail = [](std::string why) { return SemVerParse{std::nullopt, std::move(why)}; };
  SemVer v;
  // The '+' is split off first so that a '-' inside build metadata, as in "1.2.3+exp-1", is not
  // taken for a pre-release. After that the first '-' starts the pre-release, so "1.2.3-a-b" has
  // pre "a-b".
  if (const std::size_t plus = text.find('+'); plus != std::string_view::npos) {
    v.build = std::string(text.substr(plus + 1));
    text = text.substr(0, plus);
    if (!valid_identifiers(v.build, false)) return fail("invalid build metadata");
  }
  if (const std::size_t dash = text.find('-'); dash != std::string_view::npos) {
    v.pre = std::string(text.substr(dash + 1));
    text = text.substr(0, dash);
    if (!valid_identifiers(v.pre, true)) return fail("invalid pre-release");
  }
  const std::size_t d1 = text.find('.');
  const std::size_t d2 = d1 == std::string_view::npos ? d1 : text.find('.', d1 + 1);
  if (d2 == std::string_view::npos || text.find('.', d2 + 1) != std::string_view::npos) {
    return fail("expected MAJOR.MINOR.PATCH");
  }
  if (auto e = parse_number(text.substr(0, d1), "major", v.major); !e.empty()) return fail(e);
  if (auto e = parse_number(text.substr(d1 + 1, d2 - d1 - 1), "minor", v.minor); !e.empty()) {
    return fail(e);
  }
  if (auto e = parse_number(text.substr(d2 + 1), "patch", v.patch); !e.empty()) return fail(e);
  return SemVerParse{std::move(v), {}};
}

}  // namespace morlix::shell
