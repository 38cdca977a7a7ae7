/*
 * Maps the render command's look and language flags onto the job contract's choice fields. A
 * single table pairs each flag with a pointer to its field in core::ChoiceFields and with a
 * function that writes its usage word, so flag names, parsing and usage come from one list in one
 * order. render_choices copies only the flags given over the contract's defaults and leaves
 * checking to core::check_choices. choice_usage feeds the wrapped render line of the program's
 * usage.
 */
#include "render_choices.hpp"

#include <string_view>

namespace morlix::render::cli {
namespace {

// A name is free text, so its usage shows a placeholder rather than a list of ids.
std::string name_usage(std::string_view flag) { return "[" + std::string(flag) + " N]"; }

// The default first, so the usage can say once that the first of each is the default.
template <class E>
std::string ids_usage(std::string_view flag) {
  // The fallback is written first and skipped in the loop. With ids classic|gold|neon and fallback
  // gold, the word is "[--theme gold|classic|neon]".
  const std::string_view fallback = to_string(ContractIds<E>::fallback);
  std::string text = "[" + std::string(flag) + " " + std::string(fallback);
  for (const std::string_view id : ContractIds<E>::ids) {
    if (id != fallback) text += "|" + std::string(id);
  }
  return text + "]";
}

struct ChoiceFlag {
  std::string_view flag;
  // A pointer to a string_view member of ChoiceFields. render_choices assigns through it with
  // `fields.*choice.field`.
  std::string_view core::ChoiceFields::*field;
  std::string (*usage)(std::string_view flag);
};

// Adding a row here adds the flag to parsing, to render's accepted flags and to the usage line
// together.
constexpr ChoiceFlag kFlags[] = {
    {"--name", &core::ChoiceFields::name, name_usage},
    {"--theme", &core::ChoiceFields::theme, ids_usage<Theme>},
    {"--font-style", &core::ChoiceFields::font_style, ids_usage<FontStyle>},
    {"--lang", &core::ChoiceFields::lang, ids_usage<Language>},
    {"--format", &core::ChoiceFields::format, ids_usage<VideoFormat>},
};

}  // namespace

std::vector<std::string> choice_flags() {
  std::vector<std::string> flags;
  for (const auto& choice : kFlags) flags.emplace_back(choice.flag);
  return flags;
}

Result<core::JobChoices> render_choices(const ParsedArgs& args) {
  core::ChoiceFields fields;  // the contract's defaults; a blank name is the contract's too
  for (const auto& choice : kFlags) {
    if (const auto it = args.flags.find(std::string(choice.flag)); it != args.flags.end())
      fields.*choice.field = it->second;
  }
  // Unknown ids are refused here with the contract's error, not by the command-line parser.
  return core::check_choices(fields);
}

std::vector<std::string> choice_usage() {
  std::vector<std::string> words;
  for (const auto& choice : kFlags) words.push_back(choice.usage(choice.flag));
  return words;
}

}  // namespace morlix::render::cli
