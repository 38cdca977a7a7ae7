#pragma once

#include <gtk/gtk.h>
#include <jsc/jsc.h>

#include <filesystem>
#include <functional>
#include <string>

#include "morlix/platform/notice_texts.hpp"

namespace morlix::platform::gtk {

// The bar above the page that says a download was saved, and under which name, with a button that
// opens its folder; or why it was not. Its texts are the studio's, in the studio's language.
class DownloadNotice {
 public:
  // `open_folder` shows a folder to the user and returns why it could not, or "" when it did.
  DownloadNotice(DownloadNoticeTexts texts,
                 std::function<std::string(const std::filesystem::path&)> open_folder);
  DownloadNotice(const DownloadNotice&) = delete;
  DownloadNotice& operator=(const DownloadNotice&) = delete;

  // The bar, for the window to pack; the window's widget tree owns it.
  GtkWidget* widget() const noexcept { return bar_; }

  // Takes the texts a page sent (an object of strings) and puts away a notice still shown; a
  // message that is not a whole set of showable texts changes nothing. Returns whether they were
  // taken.
  bool take_texts(JSCValue* message);

  void show_saved(const std::filesystem::path& saved);
  void show_failed(const std::string& name, const std::string& reason);

  // What the bar says and its button's label, as shown.
  std::string text() const;
  std::string button_label() const;
  bool shown() const;

 private:
  void show(GtkMessageType type, const std::string& text, bool offer_folder);
  void open_folder();

  DownloadNoticeTexts texts_;
  std::function<std::string(const std::filesystem::path&)> open_folder_;
  std::filesystem::path folder_;
  GtkWidget* bar_ = nullptr;
  GtkWidget* label_ = nullptr;
  GtkWidget* folder_button_ = nullptr;
};

}  // namespace morlix::platform::gtk
