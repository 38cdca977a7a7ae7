/*
 * Runs a table of name, theme, font style, language and format choices through check_choices. Each
 * row is either accepted with its name kept as given, or refused with status 400 and a detail
 * containing a given phrase. The rows probe the 30-character name limit, control characters,
 * malformed UTF-8 and the exact spelling of each choice.
 */
#include "morlix/render/core/job_request.hpp"

#include <gtest/gtest.h>

namespace morlix::render::core {
namespace {

// ok selects which outcome the row expects. lang and format default to valid ids, so rows about
// the name, theme or font need not give them.
struct ChoiceCase {
  std::string name;
  std::string theme;
  std::string font;
  bool ok;
  std::string detail_part;  // a word the refusal must contain
  std::string lang = "en";
  std::string format = "landscape";
};

// With a multi-byte piece, the byte length grows faster than the character count.
std::string repeat(std::string_view piece, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += piece;
  return s;
}

class ChoicesTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ChoicesTest, AcceptsOrExplains) {
  const auto& c = GetParam();
  // The braces build the argument in the order name, theme, font, language, format.
  const auto got = check_choices({c.name, c.theme, c.font, c.lang, c.format});
  if (c.ok) {
    ASSERT_TRUE(got) << got.error().detail;
    // An accepted name comes back unchanged, blank and all-space names included.
    EXPECT_EQ(got->name, c.name);
  } else {
    ASSERT_FALSE(got);
    EXPECT_EQ(http_status(got.error().code), 400);
    // detail_part is matched as a substring, so a row may pin a whole sentence or a single word.
    EXPECT_NE(got.error().detail.find(c.detail_part), std::string::npos) << got.error().detail;
  }
}

// The limit counts characters, not bytes or UTF-16 units: 30 'Ş' are 60 bytes and pass, and 31
// fail. Choice ids must match in case exactly, so "Classic" and "EN" are refused. Malformed byte
// sequences are refused with a detail naming UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Table, ChoicesTest,
    ::testing::Values(ChoiceCase{"ALEX", "classic", "solid", true, ""},
                      ChoiceCase{"", "gold", "hollow", true, ""},
                      ChoiceCase{"   ", "neon", "arcade", true, ""},
                      ChoiceCase{"ŞEYMA İĞDE", "classic", "sans", true, ""},
                      ChoiceCase{std::string(30, 'A'), "classic", "solid", true, ""},
                      // 30 two-byte letters are 60 bytes but still 30 characters.
                      ChoiceCase{repeat("Ş", 30), "classic", "solid", true, ""},
                      // ... and 30 emoji, two UTF-16 units each, 30 characters too.
                      ChoiceCase{repeat("😀", 30), "classic", "solid", true, ""},
                      ChoiceCase{std::string(31, 'A'), "classic", "solid", false,
                                 "too long: at most 30 characters."},
                      ChoiceCase{repeat("Ş", 31), "classic", "solid", false, "too long"},
                      ChoiceCase{"AL\nEX", "classic", "solid", false, "control"},
                      ChoiceCase{"AL\tEX", "classic", "solid", false, "control"},
                      ChoiceCase{std::string("AL\0EX", 5), "classic", "solid", false, "control"},
                      ChoiceCase{"AL\x7f", "classic", "solid", false, "control"},
                      ChoiceCase{"AL\xc2\x85", "classic", "solid", false, "control"},
                      ChoiceCase{"AL\xff", "classic", "solid", false, "UTF-8"},
                      ChoiceCase{"AL\xc3", "classic", "solid", false, "UTF-8"},
                      ChoiceCase{"\xed\xa0\x80", "classic", "solid", false, "UTF-8"},
                      ChoiceCase{"\xc0\xaf", "classic", "solid", false, "UTF-8"},
                      ChoiceCase{"ALEX", "Classic", "solid", false,
                                 "Unknown theme. Choose classic, gold or neon."},
                      ChoiceCase{"ALEX", "", "solid", false, "theme"},
                      ChoiceCase{"ALEX", "classic", "bold", false, "font style"},
                      ChoiceCase{"ALEX", "classic", "solid", true, "", "tr", "portrait"},
                      ChoiceCase{"ALEX", "classic", "solid", true, "", "fr", "square"},
                      ChoiceCase{"ALEX", "classic", "solid", false,
                                 "Unknown language. Choose en, tr or fr.", "de"},
                      ChoiceCase{"ALEX", "classic", "solid", false, "language", "EN"},
                      ChoiceCase{"ALEX", "classic", "solid", false, "language", ""},
                      ChoiceCase{"ALEX", "classic", "solid", false, "format", "en", "wide"},
                      ChoiceCase{"ALEX", "classic", "solid", false, "format", "en", ""}));

}  // namespace
}  // namespace morlix::render::core
