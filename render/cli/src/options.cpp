/*
 * Splits a sub-command's words into flags and positional words, and reads whole numbers within a
 * range. parse_args walks the words once: a word that starts with "--", or is two characters
 * starting with '-', is a flag. A flag's value comes from "=value" in the same word or else from
 * the next word. Flags found in `switches` are stored as "1", flags in `valued` keep their value,
 * and any other flag refuses the whole line. parse_count is what every numeric flag goes through.
 */
#include "options.hpp"

#include <algorithm>
#include <charconv>

namespace morlix::render::cli {

Result<ParsedArgs> parse_args(const std::vector<std::string>& args,
                              const std::vector<std::string>& valued,
                              const std::vector<std::string>& switches) {
  ParsedArgs parsed;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    // A lone "-" or a longer word such as "-12" is positional. A two-character word such as "-5"
    // is taken as a flag.
    if (word.starts_with("--") || (word.size() == 2 && word[0] == '-')) {
      std::string flag = word;
      std::optional<std::string> value;
      if (const auto eq = word.find('='); eq != std::string::npos) {
        flag = word.substr(0, eq);
        value = word.substr(eq + 1);
      }
      // A switch ignores any "=value": "--timings=0" still stores "1". A switch is also not
      // recorded in `every`.
      if (std::ranges::find(switches, flag) != switches.end()) {
        parsed.flags[flag] = "1";
        continue;
      }
      if (std::ranges::find(valued, flag) == valued.end())
        return fail(ErrorCode::request_invalid, "unknown option " + flag);
      if (!value) {
        if (i + 1 >= args.size())
          return fail(ErrorCode::request_invalid, "option " + flag + " needs a value");
        // The next word is taken as the value whatever it looks like. In "-o --timings",
        // "--timings" becomes the output.
        value = args[++i];
      }
      // `flags` keeps the last value given, and `every` keeps all of them in order for repeatable
      // flags such as --public-origin.
      parsed.flags[flag] = *value;
      parsed.every[flag].push_back(*value);
    } else {
      parsed.positional.push_back(word);
    }
  }
  return parsed;
}

Result<int> parse_count(const std::string& flag, const std::string& text, int min, int max) {
  int value = 0;
  // from_chars accepts a leading minus but no plus sign or spaces. A value beyond int's range
  // comes back as result_out_of_range.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check refuses trailing text, so "8x" fails even though "8" parses. An empty text fails
  // too.
  if (ec != std::errc{} || end != text.data() + text.size() || value < min || value > max) {
    return fail(ErrorCode::request_invalid, flag + " takes a whole number from " +
                                                std::to_string(min) + " to " + std::to_string(max));
  }
  return value;
}

}  // namespace morlix::render::cli
