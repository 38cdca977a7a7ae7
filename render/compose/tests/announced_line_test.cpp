#include "announced_line.hpp"

#include <gtest/gtest.h>

namespace morlix::reveal {
namespace {

struct LineCase {
  const char* label;
  std::string submitted;
  std::u32string answer;
};

class AnswerLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(AnswerLineTest, BuildsTheAnnouncedLine) {
  EXPECT_EQ(answer_line(GetParam().submitted), GetParam().answer);
}

INSTANTIATE_TEST_SUITE_P(
    Names, AnswerLineTest,
    ::testing::Values(LineCase{"plain", "ALEX", U"IT'S ALEX!"},
                      LineCase{"lower_case_is_raised", "alex", U"IT'S ALEX!"},
                      LineCase{"empty_is_default", "", U"IT'S MORLIX!"},
                      LineCase{"blanks_are_default", " \t\n\u00a0 ", U"IT'S MORLIX!"},
                      LineCase{"trimmed_and_runs_collapsed", "  MARY   ANN  ", U"IT'S MARY ANN!"},
                      // Language-independent: dotless i rises to I, dotted capital stays.
                      LineCase{"turkish_letters", "\xc4\xb1\xc5\x9f\xc4\x9f \xc4\xb0",
                               U"IT'S I\u015e\u011e \u0130!"},
                      LineCase{"controls_dropped",
                               "A\x01"
                               "B\x7f"
                               "C",
                               U"IT'S ABC!"},
                      LineCase{"broken_utf8_replaced", "A\xc3(", U"IT'S A\uFFFD(!"},
                      LineCase{"overlong_replaced", "\xc0\xaf", U"IT'S \uFFFD!"},
                      LineCase{"surrogate_replaced", "\xed\xa0\x80", U"IT'S \uFFFD!"},
                      LineCase{"four_byte_kept", "\xf0\x9f\x98\x80", U"IT'S \U0001F600!"}),
    [](const auto& p) { return std::string(p.param.label); });

TEST(AnnouncedLine, QuestionUsesTheDefaultName) {
  EXPECT_EQ(question_line(), U"WHO'S THAT MORLIX?");
}

struct SpokenCase {
  std::string submitted;
  std::string spoken;
};

class SpokenNameTest : public ::testing::TestWithParam<SpokenCase> {};

TEST_P(SpokenNameTest, CapitalisesWords) {
  EXPECT_EQ(spoken_name(GetParam().submitted), GetParam().spoken);
}

INSTANTIATE_TEST_SUITE_P(Names, SpokenNameTest,
                         ::testing::Values(SpokenCase{"ALEX", "Alex"}, SpokenCase{"", "Morlix"},
                                           SpokenCase{"JEAN-LUC PICARDO", "Jean-Luc Picardo"},
                                           SpokenCase{"\xc5\x9e\x45NOL", "\xc5\x9e\x65nol"}));

TEST(Utf8, RoundTripsEveryPlane) {
  const std::u32string text = U"A\u00e9\u4e2d\U0001F600";
  EXPECT_EQ(decode_utf8(encode_utf8(text)), text);
  EXPECT_EQ(encode_utf8(text).size(), 1u + 2u + 3u + 4u);
}

}  // namespace
}  // namespace morlix::reveal
