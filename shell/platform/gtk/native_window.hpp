#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "morlix/platform/app_description.hpp"
#include "morlix/platform/window_config.hpp"

namespace morlix::platform::gtk {

struct WindowHooks {
  std::function<void()> on_destroyed;
  std::function<void()> quit;
};

// One top-level window: the standard menu bar above a web view.
class NativeWindow {
 public:
  NativeWindow(const AppDescription& app, const WindowConfig& config, WebKitWebContext* context,
               WindowHooks hooks);
  NativeWindow(const NativeWindow&) = delete;
  NativeWindow& operator=(const NativeWindow&) = delete;
  ~NativeWindow();

  void show();
  GtkWindow* gtk_window() const noexcept { return GTK_WINDOW(window_); }
  WebKitWebView* web_view() const noexcept { return view_; }
  bool alive() const noexcept { return window_ != nullptr; }

 private:
  GtkWidget* build_menu_bar(GtkAccelGroup* accel);
  void show_about();
  void toggle_fullscreen();
  void toggle_maximized();
  void edit(const char* command);

  const AppDescription& app_;
  WindowConfig config_;
  WindowHooks hooks_;
  std::string origin_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  bool fullscreen_ = false;
  bool maximized_ = false;
};

// The start URL of a window: its `url` on the app origin, with "index.html" as the origin root.
std::string start_url(const AppDescription& app, const WindowConfig& config);

}  // namespace morlix::platform::gtk
