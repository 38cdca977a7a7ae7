#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morlix::platform {

// The texts of the window's download notice, in the studio's language. Placeholders: "{file}"
// (the saved file's name), "{folder}" (its folder's name) and "{reason}" (why it failed).
struct DownloadNoticeTexts {
  std::string saved;          // needs {file}; may use {folder}
  std::string save_failed;    // needs {file}; may use {reason}
  std::string open_folder;    // the button that opens the Downloads folder
  std::string folder_failed;  // may use {reason}
  bool operator==(const DownloadNoticeTexts&) const = default;
};

// The fields of the message in which a page tells the window its notice texts.
inline constexpr std::string_view kNoticeTextsSaved = "saved";
inline constexpr std::string_view kNoticeTextsSaveFailed = "saveFailed";
inline constexpr std::string_view kNoticeTextsOpenFolder = "openFolder";
inline constexpr std::string_view kNoticeTextsFolderFailed = "folderFailed";

// Longest text a page may give; longer ones are refused, not cut.
inline constexpr std::size_t kNoticeTextMaxBytes = 400;

// `text` with each "{key}" of `values` replaced, in one pass: a value that holds a placeholder of
// its own (a file named "{reason}.mp4") is kept as it is. Unknown placeholders stay.
std::string fill_placeholders(
    std::string_view text,
    const std::vector<std::pair<std::string_view, std::string_view>>& values);

// The texts when they can be shown: each one not blank, within the length bound, free of control
// characters, and the notices that name a file hold its {file}. (UTF-8 is the caller's to check.)
std::optional<DownloadNoticeTexts> checked_notice_texts(DownloadNoticeTexts texts);

}  // namespace morlix::platform
