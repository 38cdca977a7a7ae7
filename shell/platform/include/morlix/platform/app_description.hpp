#pragma once

#include <cstdint>
#include <string>
#include <vector>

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
  // Whether web views composite their layers on the GPU. Off, a page is painted in software and
  // an animation repaints only what moves; on, every frame composites the whole view (through
  // llvmpipe where there is no GPU driver), and the web process starts a GL context first.
  bool accelerated_compositing = false;
  // Lets a WebDriver session drive the windows; only for end-to-end tests.
  bool allow_automation = false;
};

}  // namespace morlix::platform
