// The window's menus, zoom and file drops on a real web view: the menus speak the page's language,
// the zoom walks its steps from the keys, the wheel and the menu and is kept, and a file dropped
// from a file manager reaches the page's photo input as a picked one would.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dropped_photo.hpp"
#include "gobject_ptr.hpp"
#include "menu_texts.hpp"
#include "morlix/platform/app_description.hpp"
#include "native_window.hpp"

namespace morlix::platform::gtk {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Must agree with the app_scheme and app_host set in SetUp; pages loaded from this address count
// as pages of the app origin.
constexpr const char* kOrigin = "http://localhost/";

// Runs the default GLib main context one non-blocking iteration at a time, with a millisecond's
// sleep between checks, until done holds. It returns false once bound has passed, so a stuck page
// fails the test instead of hanging it.
bool spin_until(const std::function<bool()>& done, std::chrono::seconds bound = 90s) {
  const auto until = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  return true;
}

// Each test page reports its state through document.title; a view with no title yet reads as an
// empty string.
std::string title_of(WebKitWebView* view) {
  const char* title = webkit_web_view_get_title(view);
  return title ? title : "";
}

bool has_label(const std::vector<std::string>& labels, const std::string& label) {
  return std::find(labels.begin(), labels.end(), label) != labels.end();
}

// Each test builds one NativeWindow over an ephemeral web context, so nothing a page stores
// outlives the test. stored_zoom_ is the kept level that load_zoom hands back, and saved_ records
// every level passed to save_zoom, in order.
class WindowFeaturesTest : public ::testing::Test {
 protected:
  // gtk_init_check returns false when no display can be opened, and then the suite stops here.
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }

  void SetUp() override {
    app_.product_name = "Features test";
    // Page scripts go into the app origin's pages only; the test's pages claim to be on it.
    app_.app_scheme = "http";
    app_.app_host = "localhost";
    app_.page_policy.may_navigate = [](std::string_view) { return true; };
    app_.menu_languages = shell::studio_menu_languages();
    // Starting in Turkish lets the first test tell whether menu_language is honoured before any
    // page asks for a language.
    app_.menu_language = "tr";
    app_.language_channel = std::string(shell::kLanguageChannel);
    app_.load_zoom = [this] { return stored_zoom_; };
    app_.save_zoom = [this](double level) { saved_.push_back(level); };
    app_.dropped_file_script = std::string(shell::kDroppedPhotoScript);
    // One MiB; the refusal test writes a file one byte larger than this.
    app_.dropped_file_max_bytes = 1 << 20;
    context_ = GObjectPtr<WebKitWebContext>(webkit_web_context_new_ephemeral());
  }

  void TearDown() override {
    window_.reset();
    if (!drop_dir_.empty()) fs::remove_all(drop_dir_);
  }

  void open(const std::string& html) {
    WindowConfig config;
    config.title = "Features test";
    config.zoom_hotkeys_enabled = true;
    window_ = std::make_unique<NativeWindow>(nullptr, app_, config, context_.get(), WindowHooks{});
    window_->show();
    webkit_web_view_load_html(window_->web_view(), html.c_str(), kOrigin);
    // Every test page sets its title to "ready" as its last step, so open returns only after the
    // page's script has run.
    ASSERT_TRUE(spin_until([&] { return title_of(window_->web_view()) == "ready"; }));
  }

  fs::path drop_file(const std::string& name, const std::string& bytes) {
    // The folder is created once per test, named by process id, and removed in TearDown.
    if (drop_dir_.empty()) {
      drop_dir_ = fs::temp_directory_path() / ("morlix-drop-" + std::to_string(::getpid()));
      fs::create_directories(drop_dir_);
    }
    const fs::path file = drop_dir_ / name;
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
  }

  AppDescription app_;
  std::optional<double> stored_zoom_;
  std::vector<double> saved_;
  GObjectPtr<WebKitWebContext> context_;
  std::unique_ptr<NativeWindow> window_;
  fs::path drop_dir_;
};

TEST_F(WindowFeaturesTest, MenusStartInTheLocalesLanguageAndFollowThePages) {
  open(R"(<body><script>document.title = 'ready';</script></body>)");
  EXPECT_TRUE(has_label(window_->menu_labels(), "_Dosya"));
  EXPECT_TRUE(has_label(window_->menu_labels(), "Features test _Hakkında"));

  // The page shows French, then the user picks English; a language without texts changes nothing.
  webkit_web_view_load_html(window_->web_view(), R"(<body><div lang="fr">x</div>
    <script>document.title = 'ready';
      setTimeout(() => { document.querySelector('div').lang = 'de'; }, 300);
      setTimeout(() => { document.querySelector('div').lang = 'en'; document.title = 'en'; }, 600);
    </script></body>)",
                            kOrigin);
  // The page changes its lang from fr to de after 300 ms and to en after 600 ms; the menus must
  // reach French first, then English.
  ASSERT_TRUE(spin_until([&] { return has_label(window_->menu_labels(), "_Fichier"); }))
      << "the menus did not follow the page to French";
  EXPECT_TRUE(has_label(window_->menu_labels(), "À _propos de Features test"));
  ASSERT_TRUE(spin_until([&] { return has_label(window_->menu_labels(), "_File"); }))
      << "the menus did not follow the page to English";
  EXPECT_TRUE(has_label(window_->menu_labels(), "Zoom _In"));
  // set_menu_language returns false for a language with no menu texts, and the English labels
  // stay.
  EXPECT_FALSE(window_->set_menu_language("de"));
  EXPECT_TRUE(has_label(window_->menu_labels(), "_File"));
}

TEST_F(WindowFeaturesTest, ZoomWalksItsStepsFromKeysWheelAndMenuAndIsKept) {
  stored_zoom_ = 1.25;
  open(R"(<body><script>document.title = 'ready';</script></body>)");
  EXPECT_DOUBLE_EQ(window_->zoom_level(), 1.25);  // as the last run left it

  GtkWindow* win = window_->gtk_window();
  // Ctrl+plus and Ctrl+equal both zoom in by one step and Ctrl+minus zooms out by one: 1.25 goes
  // to 1.5, then 1.75, then back to 1.5.
  ASSERT_TRUE(gtk_accel_groups_activate(G_OBJECT(win), GDK_KEY_plus, GDK_CONTROL_MASK));
  EXPECT_DOUBLE_EQ(window_->zoom_level(), 1.5);
  ASSERT_TRUE(gtk_accel_groups_activate(G_OBJECT(win), GDK_KEY_equal, GDK_CONTROL_MASK));
  EXPECT_DOUBLE_EQ(window_->zoom_level(), 1.75);
  ASSERT_TRUE(gtk_accel_groups_activate(G_OBJECT(win), GDK_KEY_minus, GDK_CONTROL_MASK));
  EXPECT_DOUBLE_EQ(window_->zoom_level(), 1.5);

  // Ctrl with the wheel turned down zooms out, up zooms in.
  ASSERT_TRUE(spin_until([&] { return gtk_widget_get_window(GTK_WIDGET(window_->web_view())); }));
  // Down, down, up from 1.5 gives 1.25, then 1.1, then back to 1.25, as the saved list below
  // records, so the steps below 1.25 are not a quarter apart.
  for (const GdkScrollDirection direction : {GDK_SCROLL_DOWN, GDK_SCROLL_DOWN, GDK_SCROLL_UP}) {
    GdkEvent* event = gdk_event_new(GDK_SCROLL);
    // The event gets its own reference to the window, because gdk_event_free releases the window
    // it holds.
    event->scroll.window =
        GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(window_->web_view()))));
    event->scroll.direction = direction;
    event->scroll.state = GDK_CONTROL_MASK;
    gdk_event_set_device(
        event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_widget_event(GTK_WIDGET(window_->web_view()), event);
    gdk_event_free(event);
  }
  EXPECT_DOUBLE_EQ(window_->zoom_level(), 1.25);

  // Ctrl+0 goes straight to 1.0 rather than stepping down.
  ASSERT_TRUE(gtk_accel_groups_activate(G_OBJECT(win), GDK_KEY_0, GDK_CONTROL_MASK));
  EXPECT_DOUBLE_EQ(window_->zoom_level(), 1.0);
  // Every change was handed over to be kept, the last one last.
  EXPECT_EQ(saved_, (std::vector<double>{1.5, 1.75, 1.5, 1.25, 1.1, 1.25, 1.0}));
}

TEST_F(WindowFeaturesTest, ADroppedFileReachesThePagesPhotoInputAsAPickedOneWould) {
  open(R"(<body><input type="file" accept="image/png">
    <script>
      document.querySelector('input').addEventListener('change', async (e) => {
        const file = e.target.files[0];
        const bytes = new Uint8Array(await file.arrayBuffer());
        document.title = ['got', file.name, file.type, file.size, bytes[0], bytes[bytes.length - 1]].join(':');
      });
      document.title = 'ready';
    </script></body>)");
  // An 8-byte header, 1000 zero bytes and a last byte of 0xfe: 1009 bytes in all, with 137 first
  // and 254 last, as the expected title lists them.
  std::string png = "\x89PNG\r\n\x1a\n";
  png += std::string(1000, '\0');
  png += '\xfe';
  // The space in the name checks that the name comes through the file URI unchanged.
  const fs::path photo = drop_file("my photo.png", png);
  gchar* uri = g_filename_to_uri(photo.c_str(), nullptr, nullptr);
  // A file manager may list a remote item first: the first local file is taken.
  const char* uris[] = {"https://example.com/x.png", uri, nullptr};
  // hand_dropped_uris takes a null-terminated list and returns true when a file was handed to the
  // page.
  EXPECT_TRUE(window_->hand_dropped_uris(uris));
  g_free(uri);
  ASSERT_TRUE(spin_until([&] { return title_of(window_->web_view()).starts_with("got"); }, 30s));
  // The parts are name, type, size, first byte and last byte, in the order the page's change
  // handler joins them.
  EXPECT_EQ(title_of(window_->web_view()), "got:my photo.png:image/png:1009:137:254");
}

TEST_F(WindowFeaturesTest, DropsThePageCannotTakeAreRefused) {
  open(R"(<body><script>document.title = 'ready';</script></body>)");
  // Three refusals: a list holding only a remote URI, a local file one byte over
  // dropped_file_max_bytes, and a folder.
  const char* remote[] = {"https://example.com/x.png", nullptr};
  EXPECT_FALSE(window_->hand_dropped_uris(remote));
  const fs::path large = drop_file("large.png", std::string((1 << 20) + 1, 'x'));
  gchar* uri = g_filename_to_uri(large.c_str(), nullptr, nullptr);
  const char* too_large[] = {uri, nullptr};
  EXPECT_FALSE(window_->hand_dropped_uris(too_large));
  g_free(uri);
  // The drop folder itself is local, yet it must still be refused because it is not a file.
  gchar* folder = g_filename_to_uri(drop_dir_.c_str(), nullptr, nullptr);
  const char* folders[] = {folder, nullptr};
  EXPECT_FALSE(window_->hand_dropped_uris(folders));
  g_free(folder);
}

}  // namespace
}  // namespace morlix::platform::gtk
