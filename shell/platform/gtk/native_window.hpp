#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "download_notice.hpp"
#include "morlix/platform/app_description.hpp"
#include "morlix/platform/window_config.hpp"

namespace morlix::platform::gtk {

struct WindowHooks {
  std::function<void()> on_destroyed;
  std::function<void()> quit;
};

// One top-level window of the application: the standard menu bar, a notice bar for finished
// downloads, and a web view.
class NativeWindow {
 public:
  NativeWindow(GtkApplication* application, const AppDescription& app, const WindowConfig& config,
               WebKitWebContext* context, WindowHooks hooks);
  NativeWindow(const NativeWindow&) = delete;
  NativeWindow& operator=(const NativeWindow&) = delete;
  ~NativeWindow();

  // The window showing `view`, if one of ours does.
  static NativeWindow* of_view(WebKitWebView* view);

  void show();
  // Brings the window to the front, as a second launch of the application asks.
  void present();
  // Says in the window that a download was saved at `saved`, with a way to open its folder.
  void show_download_saved(const std::filesystem::path& saved);
  // Says in the window that the download named `name` could not be saved, and why.
  void show_download_failed(const std::string& name, const std::string& reason);

  // The labels of the standard menus' items, top to bottom, menus left to right.
  std::vector<std::string> menu_labels() const;
  // Labels the menus in language `id` of the app's table; false (labels kept) for another.
  bool set_menu_language(std::string_view id);

  // The page zoom: one step in or out, or back to the actual size; kept through the app.
  void zoom_in();
  void zoom_out();
  void actual_size();
  double zoom_level() const;

  // Hands the first local file of a dropped URI list to the page; false when there is none it
  // can take (no file, unreadable, too large).
  bool hand_dropped_uris(const char* const* uris);

  // The bar that tells of downloads.
  const DownloadNotice& download_notice() const noexcept { return *notice_; }

  GtkWindow* gtk_window() const noexcept { return GTK_WINDOW(window_); }
  WebKitWebView* web_view() const noexcept { return view_; }
  bool alive() const noexcept { return window_ != nullptr; }

 private:
  void create_window(GtkApplication* application);
  void fit_size_to_screen();
  void create_web_view(WebKitWebContext* context);
  void inject_page_scripts();
  void create_download_notice();
  void listen_for_notice_texts();
  void listen_for_language();
  void take_file_drops();
  void restore_zoom();
  void set_zoom(double level);
  void connect_window_state();

  GtkWidget* build_menu_bar(GtkAccelGroup* accel);
  void add_app_menu(GtkWidget* bar, GtkAccelGroup* accel);
  void add_file_menu(GtkWidget* bar, GtkAccelGroup* accel);
  void add_edit_menu(GtkWidget* bar, GtkAccelGroup* accel);
  void add_view_menu(GtkWidget* bar, GtkAccelGroup* accel);
  void add_window_menu(GtkWidget* bar, GtkAccelGroup* accel);
  void add_help_menu(GtkWidget* bar);
  // A menu item labelled from the current menu texts.
  GtkWidget* add_labelled(GtkWidget* menu, std::string MenuTexts::*label);
  GtkWidget* add_labelled_menu(GtkWidget* bar, std::string MenuTexts::*label);
  void relabel();

  // Shows `folder` in the file manager; why it could not, or "".
  std::string open_folder(const std::filesystem::path& folder);
  void show_about();
  void toggle_fullscreen();
  void toggle_maximized();
  bool leave_fullscreen();
  void edit(const char* command);

  const AppDescription& app_;
  WindowConfig config_;
  WindowHooks hooks_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::unique_ptr<DownloadNotice> notice_;
  MenuTexts menu_texts_;
  std::vector<std::pair<GtkWidget*, std::string MenuTexts::*>> labelled_;
  GtkWidget* about_app_item_ = nullptr;
  std::optional<double> restored_zoom_;  // the kept zoom, until the first page commits
  double scroll_zoom_ = 0;               // smooth-scroll distance not yet turned into a step
  bool fullscreen_ = false;
  bool maximized_ = false;
};

// The start URL of a window: its `url` on the app origin, with "index.html" as the origin root.
std::string start_url(const AppDescription& app, const WindowConfig& config);

// Whether a page's context-menu item edits text (cut, copy, paste, select all, spelling, input
// methods). The window's context menu offers these and nothing else: no navigation, no media or
// link items.
bool is_editing_action(WebKitContextMenuAction action);

// `script` run with `value` bound to the name `parameter`, without touching the page's globals.
std::string with_parameter(std::string_view script, std::string_view parameter,
                           std::string_view value);

}  // namespace morlix::platform::gtk
