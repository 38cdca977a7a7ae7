#include "line_runs.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morlix::reveal {
namespace {

struct Expected {
  std::size_t start, end;
  bool rtl;
  hb_script_t script;
};

struct RunCase {
  const char* label;
  std::u32string text;
  std::vector<int> faces;      // one per character; empty means all the lettering face
  std::vector<Expected> runs;  // left to right
};

class VisualRuns : public ::testing::TestWithParam<RunCase> {};

// Runs come out left to right: right-to-left words in their reading order, each a run of one
// face, script and direction.
TEST_P(VisualRuns, StandInReadingOrder) {
  const RunCase& c = GetParam();
  std::vector<int> faces = c.faces;
  if (faces.empty()) faces.assign(c.text.size(), 0);
  ASSERT_EQ(faces.size(), c.text.size());
  const std::vector<TextRun> runs = visual_runs(c.text, faces);
  ASSERT_EQ(runs.size(), c.runs.size()) << c.label;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    EXPECT_EQ(runs[i].start, c.runs[i].start) << c.label << " run " << i;
    EXPECT_EQ(runs[i].end, c.runs[i].end) << c.label << " run " << i;
    EXPECT_EQ(runs[i].rtl, c.runs[i].rtl) << c.label << " run " << i;
    EXPECT_EQ(runs[i].script, c.runs[i].script) << c.label << " run " << i;
    EXPECT_EQ(runs[i].face, faces[runs[i].start]) << c.label << " run " << i;
  }
}

constexpr hb_script_t kLatin = HB_SCRIPT_LATIN;
constexpr hb_script_t kArabic = HB_SCRIPT_ARABIC;

INSTANTIATE_TEST_SUITE_P(
    Lines, VisualRuns,
    ::testing::Values(
        RunCase{"latin", U"IT'S ALI!", {}, {{0, 9, false, kLatin}}},
        // The prefix stays first and the "!" last around a right-to-left name.
        RunCase{"arabic_name",
                U"IT'S \u0639\u0644\u064a!",
                {},
                {{0, 5, false, kLatin}, {5, 8, true, kArabic}, {8, 9, false, kArabic}}},
        // Two Arabic words in two faces: the second stands left of the first.
        RunCase{"two_arabic_words",
                U"A \u0639\u0644\u064a \u062d\u0633\u0646 B",
                {0, 0, 2, 2, 2, 0, 3, 3, 3, 0, 0},
                {{0, 2, false, kLatin},
                 {6, 9, true, kArabic},
                 {5, 6, true, kArabic},
                 {2, 5, true, kArabic},
                 {9, 10, false, kArabic},
                 {10, 11, false, kLatin}}},
        // Digits after an Arabic word read left to right, left of the word.
        RunCase{"arabic_digits",
                U"\u0639\u0644\u064a 12",
                {},
                {{4, 6, false, kArabic}, {0, 4, true, kArabic}}},
        // A Hebrew word between Latin ones; the spaces take the script before them.
        RunCase{"latin_hebrew_latin",
                U"AB \u05d3\u05d5\u05d3 CD",
                {},
                {{0, 3, false, kLatin},
                 {3, 6, true, HB_SCRIPT_HEBREW},
                 {6, 7, false, HB_SCRIPT_HEBREW},
                 {7, 9, false, kLatin}}},
        // A face change splits a run of one script; a new script splits a run of one face.
        RunCase{
            "faces_and_scripts",
            U"IT'S \u674e\u0e2a",
            {0, 0, 0, 0, 0, 4, 3},
            {{0, 5, false, kLatin}, {5, 6, false, HB_SCRIPT_HAN}, {6, 7, false, HB_SCRIPT_THAI}}}),
    [](const auto& p) { return std::string(p.param.label); });

struct ClusterCase {
  const char* label;
  std::u32string text;
  std::vector<std::size_t> starts;
};

class Clusters : public ::testing::TestWithParam<ClusterCase> {};

// A face is chosen per letter with its marks, per emoji sequence and per flag.
TEST_P(Clusters, KeepMarksAndSequencesTogether) {
  EXPECT_EQ(cluster_starts(GetParam().text), GetParam().starts) << GetParam().label;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Clusters,
    ::testing::Values(ClusterCase{"combining_acute", U"E\u0301X", {0, 2, 3}},
                      ClusterCase{"thai_marks", U"\u0e2a\u0e35\u0e48A", {0, 3, 4}},
                      ClusterCase{
                          "family", U"\U0001F468\u200D\U0001F469\u200D\U0001F467!", {0, 5, 6}},
                      ClusterCase{"flag", U"\U0001F1F9\U0001F1F7\U0001F1EB\U0001F1F7", {0, 2, 4}},
                      ClusterCase{"empty", U"", {0}}),
    [](const auto& p) { return std::string(p.param.label); });

}  // namespace
}  // namespace morlix::reveal
