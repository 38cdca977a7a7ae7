#include "voice_runs.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "announced_line.hpp"
#include "announcer.hpp"

namespace morlix::reveal::audio {
namespace {

using render::Language;

// How each job voice says "letter" when it names a character it cannot read ("Chinese
// letter", "harf bir...", "lettre..."), stress marks left out.
std::string letter_word(const std::string& voice) {
  if (voice == "en-us") return "lɛɾɚ";
  if (voice == "tr") return "harf";
  if (voice == "fr") return "lɛtʁ";
  return {};
}

std::string without_stress(std::string ipa) {
  for (const std::string mark : {"ˈ", "ˌ"}) {
    for (auto at = ipa.find(mark); at != std::string::npos; at = ipa.find(mark)) {
      ipa.erase(at, mark.size());
    }
  }
  return ipa;
}

std::size_t words(const std::string& text) {
  std::size_t n = 0;
  bool in_word = false;
  for (char c : text) {
    const bool space = c == ' ';
    if (!space && !in_word) ++n;
    in_word = !space;
  }
  return n;
}

// Why `phonemes` look like `run` spelled out or named rather than read; empty when read.
// A word espeak-ng cannot read comes out as one word per letter, a character it cannot read
// as its name (with a switch to English for most voices).
std::string spelling_in(const VoiceRun& run, const std::string& phonemes) {
  if (phonemes.empty()) return "no phonemes";
  if (phonemes.find('(') != std::string::npos) return "switches language: " + phonemes;
  const std::string letter = letter_word(run.voice);
  if (!letter.empty() && without_stress(phonemes).find(letter) != std::string::npos) {
    return "names a character: " + phonemes;
  }
  // Each Han character is a word of its own.
  std::size_t expected = words(run.text);
  for (char32_t c : decode_utf8(run.text)) expected += (c >= 0x4E00 && c <= 0x9FFF) ? 1 : 0;
  if (words(phonemes) > expected) return "spells letters: " + phonemes;
  return {};
}

TEST(VoiceRuns, TheSpellingCheckCatchesNamedAndSpelledCharacters) {
  // What the announcer said before each script had its voice.
  for (const VoiceRun& run : {VoiceRun{"\xe6\x9d\x8e", "en-us"},  // 李
                              VoiceRun{"Nguy\xe1\xbb\x85n", "en-us"},
                              VoiceRun{"\xd0\x98\xd0\xb2\xd0\xb0\xd0\xbd", "en-us"},  // Иван
                              VoiceRun{"\xe5\xb1\xb1\xe7\x94\xb0", "ja"}}) {          // 山田
    const auto phonemes = run_phonemes(run, "");
    ASSERT_TRUE(phonemes.has_value());
    EXPECT_FALSE(spelling_in(run, *phonemes).empty()) << run.text << " -> " << *phonemes;
  }
}

struct NameCase {
  std::string name;
  Language lang;
  std::vector<std::pair<std::string, std::string>> runs;  // text, voice
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << "'" << c.name << "'"; }

class AnswerRunsTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(AnswerRunsTest, EachScriptIsReadByItsVoiceNeverSpelled) {
  const std::vector<VoiceRun> runs = answer_runs(GetParam().name, GetParam().lang);
  std::vector<std::pair<std::string, std::string>> got;
  for (const VoiceRun& r : runs) got.emplace_back(r.text, r.voice);
  EXPECT_EQ(got, GetParam().runs);
  for (const VoiceRun& run : runs) {
    const auto phonemes = run_phonemes(run, "");
    ASSERT_TRUE(phonemes.has_value()) << phonemes.error().detail;
    EXPECT_EQ(spelling_in(run, *phonemes), "") << run.voice << " '" << run.text << "'";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Names, AnswerRunsTest,
    ::testing::Values(
        // 李 محمد ALI
        NameCase{"\xe6\x9d\x8e \xd9\x85\xd8\xad\xd9\x85\xd8\xaf ALI",
                 Language::en,
                 {{"It's", "en-us"},
                  {"\xe6\x9d\x8e", "cmn-latn-pinyin"},
                  {"\xd9\x85\xd8\xad\xd9\x85\xd8\xaf", "ar"},
                  {"Ali!", "en-us"}}},
        NameCase{
            "NGUY\xe1\xbb\x84N V\xc4\x82N \xc4\x90\xe1\xbb\xa8\x43",
            Language::en,
            {{"It's", "en-us"}, {"Nguy\xe1\xbb\x85n V\xc4\x83n \xc4\x90\xe1\xbb\xa9\x63!", "vi"}}},
        // Decomposed: the same letters as combining marks.
        NameCase{"Nguye\xcc\x82\xcc\x83n",
                 Language::fr,
                 {{"C'est", "fr"}, {"Nguy\xe1\xbb\x85n!", "vi"}}},
        NameCase{
            "\xd0\x98\xd0\x92\xd0\x90\xd0\x9d \xd0\x9f\xd0\x95\xd0\xa2\xd0\xa0\xd0\x9e\xd0\x92",
            Language::fr,
            {{"C'est", "fr"},
             {"\xd0\x98\xd0\xb2\xd0\xb0\xd0\xbd \xd0\x9f\xd0\xb5\xd1\x82\xd1\x80\xd0\xbe\xd0\xb2!",
              "ru"}}},
        NameCase{"\xe7\x8e\x8b\xe8\x8a\xb3",
                 Language::tr,
                 {{"\xc4\xb0ts", "tr"}, {"\xe7\x8e\x8b\xe8\x8a\xb3!", "cmn-latn-pinyin"}}},
        NameCase{"\xc5\x9e\x45YMA \xc3\x87\x41\xc4\x9eLA",
                 Language::tr,
                 {{"\xc4\xb0ts \xc5\x9e\x65yma \xc3\x87\x61\xc4\x9fla!", "tr"}}},
        NameCase{"\xce\x93\xce\x99\xce\x8f\xce\xa1\xce\x93\xce\x9f\xce\xa3",
                 Language::en,
                 {{"It's", "en-us"},
                  {"\xce\x93\xce\xb9\xcf\x8e\xcf\x81\xce\xb3\xce\xbf\xcf\x82!", "el"}}},
        NameCase{"\xd7\x93\xd7\x95\xd7\x93 \xe0\xa4\xb0\xe0\xa4\xbe\xe0\xa4\x9c",
                 Language::en,
                 {{"It's", "en-us"},
                  {"\xd7\x93\xd7\x95\xd7\x93", "he"},
                  {"\xe0\xa4\xb0\xe0\xa4\xbe\xe0\xa4\x9c!", "hi"}}},
        NameCase{"\xe0\xb8\xaa\xe0\xb8\xa1\xe0\xb8\x8a\xe0\xb8\xb2\xe0\xb8\xa2 "
                 "\xeb\xaf\xbc\xec\x88\x98",
                 Language::en,
                 {{"It's", "en-us"},
                  {"\xe0\xb8\xaa\xe0\xb8\xa1\xe0\xb8\x8a\xe0\xb8\xb2\xe0\xb8\xa2", "th"},
                  {"\xeb\xaf\xbc\xec\x88\x98!", "ko"}}},
        NameCase{"\xe3\x81\x95\xe3\x81\x8f\xe3\x82\x89",
                 Language::en,
                 {{"It's", "en-us"}, {"\xe3\x81\x95\xe3\x81\x8f\xe3\x82\x89!", "ja"}}},
        NameCase{"\xd9\xbe\xd8\xb1\xd9\x88\xdb\x8c\xd8\xb2",
                 Language::en,
                 {{"It's", "en-us"}, {"\xd9\xbe\xd8\xb1\xd9\x88\xdb\x8c\xd8\xb2!", "fa"}}},
        // Latin past what the job's voice reads folds to plain letters: Ștefan, Ǆuro (NFKC: Džuro).
        NameCase{
            "\xc8\x98TEFAN \xc7\x84URO", Language::en, {{"It's Stefan D\xc5\xbeuro!", "en-us"}}},
        // Cuneiform and U+FDFD have no voice and no plain form: left unspoken.
        NameCase{"ALI \xf0\x92\x80\x80\xf0\x92\x80\x81 \xef\xb7\xbd",
                 Language::en,
                 {{"It's Ali!", "en-us"}}},
        NameCase{"\xf0\x92\x80\x80\xf0\x92\x80\x81", Language::fr, {{"C'est!", "fr"}}},
        NameCase{"ＡＬＩ 3", Language::en, {{"It's Ali 3!", "en-us"}}}));

}  // namespace
}  // namespace morlix::reveal::audio
