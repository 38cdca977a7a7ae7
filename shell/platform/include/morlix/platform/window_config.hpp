#pragma once

#include <optional>
#include <string>

namespace morlix::platform {

// A native window and its web view. Sizes are logical points.
struct WindowConfig {
  std::string label = "main";
  bool create = true;
  std::string url = "index.html";
  std::string title;
  double width = 800;
  double height = 600;
  std::optional<double> min_width, min_height, max_width, max_height;
  std::optional<double> x, y;
  bool center = false;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool fullscreen = false;
  bool maximized = false;
  bool visible = true;
  bool focus = true;
  bool focusable = true;
  bool decorations = true;
  bool shadow = true;
  bool transparent = false;
  std::optional<std::string> background_color;
  std::optional<std::string> theme;
  bool always_on_top = false;
  bool always_on_bottom = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;
  bool skip_taskbar = false;
  bool accept_first_mouse = false;
  // When false, file drags go straight to the page.
  bool drag_drop_enabled = true;
  bool zoom_hotkeys_enabled = false;
  // When false, the web view keeps a persistent data store.
  bool incognito = false;
  std::optional<std::string> user_agent;
  std::optional<std::string> proxy_url;
  std::optional<std::string> data_directory;
  bool allow_link_preview = true;
  bool devtools = false;
};

// A window's opening and smallest size once fitted to the screen's work area: a minimum larger
// than the screen (a small or highly scaled one) would push the window off it.
struct FittedSize {
  double width = 0;
  double height = 0;
  std::optional<double> min_width, min_height;
};
FittedSize fit_to_work_area(const WindowConfig& config, double area_width, double area_height);

}  // namespace morlix::platform
