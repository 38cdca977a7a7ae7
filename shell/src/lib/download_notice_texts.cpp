/*
 * The studio's English notice texts, used until the page supplies its own, with braced
 * placeholders for file, folder and reason.
 */
#include "download_notice_texts.hpp"

namespace morlix::shell {

platform::DownloadNoticeTexts fallback_notice_texts() {
  return {
      .saved = "Saved \"{file}\" in {folder}.",
      .save_failed = "Could not save \"{file}\": {reason}",
      .open_folder = "Open Downloads Folder",
      .folder_failed = "Could not open the folder: {reason}",
  };
}

}  // namespace morlix::shell
