/*
 * Table tests for three URL helpers. path_on_origin keeps what follows a given origin and cuts off
 * any query or fragment. percent_decode_lossy decodes %XX escapes and replaces invalid UTF-8 with
 * U+FFFD. normalized_request_path decodes a request path and trims it into an asset key.
 */
#include "url_path.hpp"

#include <gtest/gtest.h>

namespace morlix::shell {
namespace {

constexpr std::string_view kOrigin = "morlix://localhost";

TEST(PathOnOrigin, CutsQueryAndFragmentAndStripsTheOrigin) {
  const struct {
    std::string_view url, path;
  } cases[] = {
      {"morlix://localhost/assets/app.css", "/assets/app.css"},
      {"morlix://localhost", ""},
      {"morlix://localhost/", "/"},
      {"morlix://localhost/favicon.ico?v=2", "/favicon.ico"},
      {"morlix://localhost/a#frag?x", "/a"},
      {"morlix://localhost/a?x#frag", "/a"},
      {"morlix://localhost?x", ""},
      {"https://fonts.example.org/css?family=A", ""},
      {"morlix://other/a", ""},
      {"morlix://localhost:8080/a", ":8080/a"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(path_on_origin(c.url, kOrigin), c.path) << c.url;
}

TEST(PercentDecode, DecodesEscapesAndReplacesInvalidUtf8) {
  const struct {
    std::string_view in, out;
  } cases[] = {
      {"plain", "plain"},
      {"pokemon%5Fsolid", "pokemon_solid"},
      {"%5f%5F", "__"},
      {"a%20b", "a b"},
      {"%", "%"},
      {"%4", "%4"},
      {"%zz", "%zz"},
      {"%%41", "%A"},
      {"100%", "100%"},
      {"caf%C3%A9", "caf\xC3\xA9"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"%F0%9F%98%80", "\xF0\x9F\x98\x80"},
      {"%FF", "\xEF\xBF\xBD"},
      {"%C3", "\xEF\xBF\xBD"},                 // truncated sequence
      {"%C3%28", "\xEF\xBF\xBD("},             // bad continuation keeps the next byte
      {"%C0%AF", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // overlong: each byte replaced
      {"%ED%A0%80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},                 // surrogate
      {"%F0%9F%98", "\xEF\xBF\xBD"},                                         // one maximal subpart
      {"%F4%90%80%80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
      {"%E2%82%ACx",
       "\xE2\x82\xAC"
       "x"},
      {"%00", std::string_view("\0", 1)},
  };
  // Malformed escapes stay literal, so "%%41" keeps the first % and decodes the rest to "%A".
  // Invalid bytes get one U+FFFD per maximal subpart: "%F0%9F%98" gives one, "%C0%AF" gives two.
  for (const auto& c : cases) EXPECT_EQ(percent_decode_lossy(c.in), c.out) << c.in;
}

TEST(NormalizedPath, DropsOneTrailingAndOneLeadingSlash) {
  const struct {
    std::string_view in, out;
  } cases[] = {
      {"", "index.html"},
      {"/", "index.html"},
      {"/assets/", "assets"},
      {"/assets//", "assets/"},
      {"//", ""},
      {"/%2F", "/"},
      {"///x", "//x"},
      {"/fonts/pokemon%5Fsolid.ttf", "fonts/pokemon_solid.ttf"},
      {"noslash", "noslash"},
  };
  // Decoding comes before trimming, and only one slash goes from each end. So "/%2F" keeps "/",
  // "/assets//" keeps "assets/", "//" gives an empty key, and only "" or "/" map to index.html.
  for (const auto& c : cases) EXPECT_EQ(normalized_request_path(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace morlix::shell
