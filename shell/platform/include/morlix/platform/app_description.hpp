#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "morlix/platform/menu_texts.hpp"
#include "morlix/platform/notice_texts.hpp"
#include "morlix/platform/page_policy.hpp"
#include "morlix/platform/scheme.hpp"
#include "morlix/platform/window_config.hpp"

namespace morlix::platform {

// Text of the About box.
struct AboutInfo {
  std::string name;
  std::string version;
  std::string description;
  std::vector<std::string> authors;
};

struct RgbaIcon {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // width * height * 4 bytes, row-major RGBA
};

// Everything a backend needs to build and run the application.
struct AppDescription {
  std::string product_name;
  // Reverse-domain identifier: names the web view's persistent data folder, the single running
  // instance and the window's class, which the desktop entry names too.
  std::string bundle_identifier;
  AboutInfo about;
  RgbaIcon window_icon;
  std::vector<WindowConfig> windows;
  // The scheme every window's start page is loaded from, and its host.
  std::string app_scheme;
  std::string app_host;
  std::vector<SchemeRegistration> schemes;
  PagePolicy page_policy;
  // The download notice's texts until a page tells its own, and the channel it tells them on
  // (window.webkit.messageHandlers[channel]); with no channel, pages tell none.
  DownloadNoticeTexts download_notice;
  std::string notice_texts_channel;
  // The standard menus' labels by language, the language they start in, and the channel on
  // which a page tells its own language (a string naming one of them) once it has one.
  std::vector<MenuLanguage> menu_languages;
  std::string menu_language;
  std::string language_channel;
  // The page zoom kept between runs: read once when a window opens, written on every change.
  std::function<std::optional<double>()> load_zoom;
  std::function<void(double)> save_zoom;
  // A file dropped from a file manager that the web view would not hand to the page: its bytes
  // go to the page through this script, run as a function body with `name`, `type` and `base64`
  // bound. Empty: drops are left to the web view. Larger files are refused.
  std::string dropped_file_script;
  std::size_t dropped_file_max_bytes = 0;
  // Said on standard error by a launch that finds the application running where no session bus
  // can bring its window forward; that launch then ends at once.
  std::string already_running_message;
  // Whether web views composite their layers on the GPU. Off, a page is painted in software and
  // an animation repaints only what moves; on, every frame composites the whole view (through
  // llvmpipe where there is no GPU driver), and the web process starts a GL context first.
  bool accelerated_compositing = false;
  // Lets a WebDriver session drive the windows; only for end-to-end tests.
  bool allow_automation = false;
};

}  // namespace morlix::platform
