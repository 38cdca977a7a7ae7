// The window's download notice on a real web view: the page tells its texts in the studio's
// language, the window takes only whole showable sets, and the notice speaks with them.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "gobject_ptr.hpp"
#include "morlix/platform/app_description.hpp"
#include "native_window.hpp"

namespace morlix::platform::gtk {
namespace {

using namespace std::chrono_literals;

constexpr const char* kChannel = "noticeTexts";

// Runs the main loop until `done` holds or the bound passes.
bool spin_until(const std::function<bool()>& done, std::chrono::seconds bound = 90s) {
  const auto until = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  return true;
}

AppDescription test_app() {
  AppDescription app;
  app.product_name = "Notice test";
  app.app_scheme = "about";
  app.app_host = "blank";
  app.page_policy.may_navigate = [](std::string_view) { return true; };
  app.download_notice = {"Saved \"{file}\" in {folder}.", "Could not save \"{file}\": {reason}",
                         "Open Downloads Folder", "Could not open the folder: {reason}"};
  app.notice_texts_channel = kChannel;
  return app;
}

// A page that posts `messages` (JavaScript expressions) in order, then sets its title to "told".
std::string page_posting(const std::string& messages) {
  return "<script>for (const m of [" + messages + "]) window.webkit.messageHandlers." + kChannel +
         ".postMessage(m); document.title = 'told';</script>";
}

class DownloadNoticeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }

  void SetUp() override {
    context_ = GObjectPtr<WebKitWebContext>(webkit_web_context_new_ephemeral());
    WindowConfig config;
    config.title = "Notice test";
    window_ = std::make_unique<NativeWindow>(nullptr, app_, config, context_.get(), WindowHooks{});
  }

  // Loads a page that tells the given messages and waits until it has.
  void tell(const std::string& messages) {
    WebKitWebView* view = window_->web_view();
    webkit_web_view_load_html(view, page_posting(messages).c_str(), "about:blank");
    ASSERT_TRUE(spin_until([&] {
      const char* title = webkit_web_view_get_title(view);
      return title && std::string(title) == "told";
    }));
    // Messages come ahead of the title on the same connection; let them all be handled.
    spin_until([] { return !g_main_context_pending(nullptr); }, 5s);
  }

  const DownloadNotice& notice() const { return window_->download_notice(); }

  AppDescription app_ = test_app();
  GObjectPtr<WebKitWebContext> context_;
  std::unique_ptr<NativeWindow> window_;
};

const char* const kFrench =
    R"({saved: '"{file}" enregistré dans {folder}.', saveFailed: "Impossible d'enregistrer \"{file}\" : {reason}", openFolder: 'Ouvrir le dossier Téléchargements', folderFailed: "Impossible d'ouvrir le dossier : {reason}"})";

TEST_F(DownloadNoticeTest, SpeaksTheTextsThePageTold) {
  EXPECT_FALSE(notice().shown());
  EXPECT_EQ(notice().button_label(), "Open Downloads Folder");
  tell(kFrench);
  EXPECT_EQ(notice().button_label(), "Ouvrir le dossier Téléchargements");

  window_->show_download_saved("/home/ayşe/Téléchargements/vidi_zovu_ac_dc (1).mp4");
  EXPECT_TRUE(notice().shown());
  EXPECT_EQ(notice().text(), "\"vidi_zovu_ac_dc (1).mp4\" enregistré dans Téléchargements.");

  window_->show_download_failed("{reason}.mp4", "disque plein");
  EXPECT_EQ(notice().text(), "Impossible d'enregistrer \"{reason}.mp4\" : disque plein");
}

TEST_F(DownloadNoticeTest, KeepsItsTextsWhenThePageToldNoWholeSet) {
  tell(kFrench);
  // Each of these lacks something or is not a set of texts at all.
  tell(std::string(
           R"({saved: 'Enregistré.', saveFailed: '{file}', openFolder: 'X', folderFailed: 'Y'},)") +
       R"({saved: '{file}', saveFailed: '{file}', openFolder: 'X'},)" +
       R"({saved: '{file}', saveFailed: '{file}', openFolder: 42, folderFailed: 'Y'},)" +
       R"({saved: '{file}', saveFailed: '{file}', openFolder: 'a\nb', folderFailed: 'Y'},)" +
       R"('"{file}" saved', 7, null)");
  EXPECT_EQ(notice().button_label(), "Ouvrir le dossier Téléchargements");
  window_->show_download_saved("/tmp/Saved Videos/a.mp4");
  EXPECT_EQ(notice().text(), "\"a.mp4\" enregistré dans Saved Videos.");
}

TEST_F(DownloadNoticeTest, GoesAwayWhenThePageTellsItsTextsAgain) {
  window_->show_download_saved("/tmp/Saved Videos/a.mp4");
  ASSERT_TRUE(notice().shown());
  // A language switch or a new render: the notice belonged to the download before.
  tell(kFrench);
  EXPECT_FALSE(notice().shown());
  window_->show_download_saved("/tmp/Saved Videos/b.mp4");
  EXPECT_EQ(notice().text(), "\"b.mp4\" enregistré dans Saved Videos.");
  // Something that is not a set of texts leaves it up.
  tell("7");
  EXPECT_TRUE(notice().shown());
}

}  // namespace
}  // namespace morlix::platform::gtk
