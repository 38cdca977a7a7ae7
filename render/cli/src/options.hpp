#pragma once
// Command-line words: `--flag value` pairs after a sub-command, and the positional rest.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "morlix/render/result.hpp"

namespace morlix::render::cli {

struct ParsedArgs {
  std::map<std::string, std::string> flags;  // "--listen" -> "127.0.0.1:8080"; the last one given
  std::map<std::string, std::vector<std::string>> every;  // each value of a repeatable flag
  std::vector<std::string> positional;
};

// `valued` lists the flags that take a value, `switches` those that do not.
Result<ParsedArgs> parse_args(const std::vector<std::string>& args,
                              const std::vector<std::string>& valued,
                              const std::vector<std::string>& switches);
Result<int> parse_count(const std::string& flag, const std::string& text, int min, int max);

}  // namespace morlix::render::cli
