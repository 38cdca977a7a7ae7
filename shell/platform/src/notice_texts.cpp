/*
 * Fills placeholders in notice texts and checks a page's texts before they are shown.
 * fill_placeholders scans the text once, left to right, so substituted values are never scanned
 * again. checked_notice_texts requires every text to pass showable and requires {file} in the two
 * texts that name a file.
 */
#include "morlix/platform/notice_texts.hpp"

#include <algorithm>

namespace morlix::platform {
namespace {

// The texts go straight into labels: no line breaks or other control characters.
bool has_control_character(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
  });
}

// Showable means at most 400 bytes, no control characters, and at least one character other than a
// space, so empty text fails.
bool showable(std::string_view text) {
  return text.size() <= kNoticeTextMaxBytes && !has_control_character(text) &&
         std::any_of(text.begin(), text.end(), [](char c) { return c != ' '; });
}

}  // namespace

std::string fill_placeholders(
    std::string_view text,
    const std::vector<std::pair<std::string_view, std::string_view>>& values) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t open = text.find('{', at);
    if (open == std::string_view::npos) break;
    out.append(text.substr(at, open - at));
    // Keys are tried in order; the first whose name and closing brace follow the "{" wins.
    const auto match = std::find_if(values.begin(), values.end(), [&](const auto& v) {
      return text.substr(open + 1, v.first.size()) == v.first &&
             text.substr(open + 1 + v.first.size(), 1) == "}";
    });
    // An unmatched "{" is copied as it is and scanning resumes just after it, so "{{file}" gives
    // "{" followed by the value.
    if (match == values.end()) {
      out += '{';
      at = open + 1;
    } else {
      out.append(match->second);
      // Skips the key and both braces: for "{file}" at index 3, scanning resumes at 3 + 4 + 2 = 9.
      at = open + match->first.size() + 2;
    }
  }
  // Appends the text after the last brace.
  if (at < text.size()) out.append(text.substr(at));
  return out;
}

std::optional<DownloadNoticeTexts> checked_notice_texts(DownloadNoticeTexts texts) {
  for (const std::string* t :
       {&texts.saved, &texts.save_failed, &texts.open_folder, &texts.folder_failed}) {
    if (!showable(*t)) return std::nullopt;
  }
  if (texts.saved.find("{file}") == std::string::npos ||
      texts.save_failed.find("{file}") == std::string::npos) {
    return std::nullopt;
  }
  return texts;
}

}  // namespace morlix::platform
