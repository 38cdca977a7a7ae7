/*
 * Checks the announced-line helpers against fixed inputs: answer_line for the upper-cased
 * on-screen answer, question_line for each language's question, spoken_name and spoken_answer for
 * the spoken form, and a UTF-8 encode and decode round trip. Parameterised cases carry their own
 * input, expected output and language, so one test body covers many inputs. Language defaults to
 * English.
 */
#include "announced_line.hpp"

#include <gtest/gtest.h>

namespace morlix::reveal {
namespace {

using render::Language;

// The label becomes the gtest case name through the lambda at the end of the instantiation, so
// each label must be unique and use only letters, digits and underscores.
struct LineCase {
  const char* label;
  std::string submitted;
  std::u32string answer;
  Language lang = Language::en;
};

class AnswerLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(AnswerLineTest, BuildsTheAnnouncedLine) {
  EXPECT_EQ(answer_line(GetParam().submitted, GetParam().lang), GetParam().answer);
}

// Empty or all-blank input falls back to the default name. Inner runs of spaces collapse to one,
// control bytes are dropped, and malformed, overlong or surrogate UTF-8 turns into U+FFFD while
// valid four-byte sequences stay. Literals are split, or letters are written as hex escapes, where
// a following hex digit would otherwise be read as part of the escape. The later cases show that
// casing and the prefix follow the given language.
INSTANTIATE_TEST_SUITE_P(
    Names, AnswerLineTest,
    ::testing::Values(
        LineCase{"plain", "ALEX", U"IT'S ALEX!"},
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
        LineCase{"four_byte_kept", "\xf0\x9f\x98\x80", U"IT'S \U0001F600!"},
        // Upper-casing follows the job's language.
        LineCase{"turkish_rules", "\xc3\x87i\xc4\x9f\x64\x65m", U"IT'S \u00c7\u0130\u011eDEM!",
                 Language::tr},
        LineCase{"turkish_dotless_i", "Ilg\xc4\xb1n \xc4\xb1\xc5\x9f\xc4\xb1k",
                 U"IT'S ILGIN I\u015eIK!", Language::tr},
        LineCase{"english_rules", "\xc3\x87i\xc4\x9f\x64\x65m", U"IT'S \u00c7I\u011eDEM!",
                 Language::en},
        LineCase{"french_prefix", "h\xc3\xa9l\xc3\xa8ne", U"C'EST H\u00c9L\u00c8NE!", Language::fr},
        LineCase{"french_ligature", "\xc5\x93\x64ipe", U"C'EST \u0152DIPE!", Language::fr},
        LineCase{"french_default", "", U"C'EST MORLIX!", Language::fr},
        // A blank name reads as the name the studio sends for a blank field, cased alike.
        LineCase{"turkish_studio_default", "Morlix", U"IT'S MORL\u0130X!", Language::tr},
        LineCase{"turkish_blank_as_the_studio", " ", U"IT'S MORL\u0130X!", Language::tr},
        LineCase{"turkish_prefix_as_in_the_studio", "ali", U"IT'S AL\u0130!", Language::tr}),
    [](const auto& p) { return std::string(p.param.label); });

// The expected French question keeps a space before its question mark.
TEST(AnnouncedLine, QuestionInEachLanguage) {
  EXPECT_EQ(question_line(Language::en), U"WHO'S THAT MORLIX?");
  EXPECT_EQ(question_line(Language::tr), U"BU MORLIX K\u0130M?");
  EXPECT_EQ(question_line(Language::fr), U"QUEL EST CE MORLIX ?");
}

// Expected spoken names are UTF-8 std::string, unlike the u32string answers.
struct SpokenCase {
  std::string submitted;
  std::string spoken;
  Language lang = Language::en;
};

class SpokenNameTest : public ::testing::TestWithParam<SpokenCase> {};

// Each word is capitalised, including each part of a hyphenated word. Emoji, including ZWJ
// sequences, flags and skin-tone modifiers, are removed. An empty name gives the default, but an
// emoji-only name gives an empty string.
TEST_P(SpokenNameTest, CapitalisesWordsAndLeavesEmojiUnsaid) {
  EXPECT_EQ(spoken_name(GetParam().submitted, GetParam().lang), GetParam().spoken);
}

INSTANTIATE_TEST_SUITE_P(
    Names, SpokenNameTest,
    ::testing::Values(SpokenCase{"ALEX", "Alex"}, SpokenCase{"", "Morlix"},
                      SpokenCase{"JEAN-LUC PICARDO", "Jean-Luc Picardo"},
                      SpokenCase{"\xc5\x9e\x45NOL", "\xc5\x9e\x65nol"},
                      // Turkish lower-cases İ to i and I to ı.
                      SpokenCase{"\xc3\x87\xc4\xb0\xc4\x9e\x44\x45M I\xc5\x9eIK",
                                 "\xc3\x87i\xc4\x9f\x64\x65m I\xc5\x9f\xc4\xb1k", Language::tr},
                      // Party popper, a family joined by ZWJ, a flag, a thumb with a skin tone.
                      SpokenCase{"ALEX \xf0\x9f\x8e\x89", "Alex"},
                      SpokenCase{
                          "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9 ANA "
                          "\xf0\x9f\x87\xb9\xf0\x9f\x87\xb7 \xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd",
                          "Ana"},
                      SpokenCase{"\xf0\x9f\x8e\x89", ""}));

// When the name part is empty, only the prefix and the exclamation mark remain, with no space
// before it.
TEST(AnnouncedLine, TheAnswerIsSaidInTheJobsLanguage) {
  EXPECT_EQ(spoken_answer("ALEX", Language::en), "It's Alex!");
  EXPECT_EQ(spoken_answer("h\xc3\xa9l\xc3\xa8ne", Language::fr), "C'est H\xc3\xa9l\xc3\xa8ne!");
  EXPECT_EQ(spoken_answer("\xf0\x9f\x8e\x89", Language::en), "It's!");
}

// The text holds one code point for each UTF-8 length. The size check of 1+2+3+4 bytes proves that
// each one is encoded in its shortest form.
TEST(Utf8, RoundTripsEveryPlane) {
  const std::u32string text = U"A\u00e9\u4e2d\U0001F600";
  EXPECT_EQ(decode_utf8(encode_utf8(text)), text);
  EXPECT_EQ(encode_utf8(text).size(), 1u + 2u + 3u + 4u);
}

}  // namespace
}  // namespace morlix::reveal
