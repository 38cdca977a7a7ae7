/*
 * Checks how start_url picks the first address a window loads. A relative url goes under the app
 * scheme and host, an empty url or index.html gives the origin's root, and a url with its own
 * scheme passes through unchanged.
 */
#include <gtest/gtest.h>

#include "native_window.hpp"

namespace morlix::platform::gtk {
namespace {

TEST(StartUrl, WindowUrlIsLoadedFromTheAppOrigin) {
  AppDescription app;
  app.app_scheme = "morlix";
  app.app_host = "localhost";
  const struct {
    std::string url, start;
  } cases[] = {
      {"index.html", "morlix://localhost/"},  // the document's own path is the root
      {"", "morlix://localhost/"},
      {"about.html", "morlix://localhost/about.html"},
      {"/nested/index.html", "morlix://localhost/nested/index.html"},
      {"https://example.org/x", "https://example.org/x"},
  };
  for (const auto& c : cases) {
    WindowConfig w;
    w.url = c.url;
    EXPECT_EQ(start_url(app, w), c.start) << c.url;
  }
}

}  // namespace
}  // namespace morlix::platform::gtk
