// The render command's choices: what it renders when a flag is left out, what it refuses, and
// what its usage promises about both.
#include "render_choices.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace morlix::render::cli {
namespace {

Result<core::JobChoices> choices_of(const std::vector<std::string>& words) {
  const auto args = parse_args(words, choice_flags(), {});
  if (!args) return std::unexpected(args.error());
  return render_choices(*args);
}

// The choice's ids as written in its usage word, "[--theme classic|gold|neon]".
std::vector<std::string> listed_ids(const std::string& flag) {
  for (const auto& word : choice_usage()) {
    const std::string head = "[" + flag + " ";
    if (!word.starts_with(head) || !word.ends_with("]")) continue;
    std::vector<std::string> ids;
    std::string rest = word.substr(head.size(), word.size() - head.size() - 1);
    for (std::size_t bar; (bar = rest.find('|')) != std::string::npos; rest.erase(0, bar + 1))
      ids.push_back(rest.substr(0, bar));
    ids.push_back(rest);
    return ids;
  }
  return {};
}

template <class E>
std::set<std::string> contract_ids() {
  return {ContractIds<E>::ids.begin(), ContractIds<E>::ids.end()};
}

TEST(RenderChoicesTest, FlagsLeftOutRenderTheContractDefaults) {
  const auto choices = choices_of({});
  ASSERT_TRUE(choices) << choices.error().detail;
  EXPECT_EQ(choices->name, "");
  EXPECT_EQ(choices->theme, ContractIds<Theme>::fallback);
  EXPECT_EQ(choices->font_style, ContractIds<FontStyle>::fallback);
  EXPECT_EQ(choices->lang, ContractIds<Language>::fallback);
  EXPECT_EQ(choices->format, ContractIds<VideoFormat>::fallback);
}

// Every flag lands in its own field: the last id of each choice is never its default.
TEST(RenderChoicesTest, EachFlagSetsItsOwnChoice) {
  const auto last = [](const auto& ids) { return std::string(ids.back()); };
  const auto choices =
      choices_of({"--name", "Alex", "--theme", last(ContractIds<Theme>::ids), "--font-style",
                  last(ContractIds<FontStyle>::ids), "--lang", last(ContractIds<Language>::ids),
                  "--format", last(ContractIds<VideoFormat>::ids)});
  ASSERT_TRUE(choices) << choices.error().detail;
  EXPECT_EQ(choices->name, "Alex");
  EXPECT_EQ(to_string(choices->theme), ContractIds<Theme>::ids.back());
  EXPECT_EQ(to_string(choices->font_style), ContractIds<FontStyle>::ids.back());
  EXPECT_EQ(to_string(choices->lang), ContractIds<Language>::ids.back());
  EXPECT_EQ(to_string(choices->format), ContractIds<VideoFormat>::ids.back());
}

TEST(RenderChoicesTest, AnUnknownIdIsRefusedWithTheKnownOnes) {
  const struct {
    const char* flag;
    const char* said;
  } cases[] = {{"--theme", "Unknown theme. Choose classic"},
               {"--font-style", "Unknown font style. Choose solid"},
               {"--lang", "Unknown language. Choose en"},
               {"--format", "Unknown video format. Choose landscape"}};
  for (const auto& c : cases) {
    const auto choices = choices_of({c.flag, "sepia"});
    ASSERT_FALSE(choices) << c.flag;
    EXPECT_EQ(choices.error().code, ErrorCode::choice_invalid) << c.flag;
    EXPECT_TRUE(choices.error().detail.starts_with(c.said)) << choices.error().detail;
  }
}

// The usage says the first id of each choice is its default: it must be the one rendered when
// the flag is left out, and the list must be the contract's whole list.
TEST(RenderChoicesTest, TheUsageListsEveryIdWithTheDefaultFirst) {
  const auto defaults = choices_of({});
  ASSERT_TRUE(defaults);
  const struct {
    const char* flag;
    std::set<std::string> ids;
    std::string_view rendered;
  } cases[] = {
      {"--theme", contract_ids<Theme>(), to_string(defaults->theme)},
      {"--font-style", contract_ids<FontStyle>(), to_string(defaults->font_style)},
      {"--lang", contract_ids<Language>(), to_string(defaults->lang)},
      {"--format", contract_ids<VideoFormat>(), to_string(defaults->format)},
  };
  for (const auto& c : cases) {
    const auto listed = listed_ids(c.flag);
    ASSERT_FALSE(listed.empty()) << c.flag << " is not in the usage";
    EXPECT_EQ(listed.front(), c.rendered) << c.flag;
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), c.ids) << c.flag;
    EXPECT_EQ(listed.size(), c.ids.size()) << c.flag;
  }
}

}  // namespace
}  // namespace morlix::render::cli
