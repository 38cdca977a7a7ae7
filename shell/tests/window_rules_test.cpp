// Window rules that need no display: the context menu's items, the parameters of page scripts,
// and the window's size on small or scaled screens.
#include <gtest/gtest.h>

#include "morlix/platform/window_config.hpp"
#include "native_window.hpp"

namespace morlix::platform::gtk {
namespace {

TEST(ContextMenu, OffersEditingAndNothingElse) {
  const struct {
    WebKitContextMenuAction action;
    bool offered;
  } cases[] = {
      {WEBKIT_CONTEXT_MENU_ACTION_CUT, true},
      {WEBKIT_CONTEXT_MENU_ACTION_COPY, true},
      {WEBKIT_CONTEXT_MENU_ACTION_PASTE, true},
      {WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL, true},
      {WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS, true},
      {WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, false},
      {WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD, false},
      {WEBKIT_CONTEXT_MENU_ACTION_STOP, false},
      {WEBKIT_CONTEXT_MENU_ACTION_RELOAD, false},
      {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW, false},
      {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK, false},
      {WEBKIT_CONTEXT_MENU_ACTION_COPY_VIDEO_LINK_TO_CLIPBOARD, false},
      {WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT, false},
      {WEBKIT_CONTEXT_MENU_ACTION_CUSTOM, false},
  };
  // Only cut, copy, paste, select all and spelling guesses count as editing actions. Navigation,
  // media, link, inspector and custom items are left out of the menu.
  for (const auto& c : cases) EXPECT_EQ(is_editing_action(c.action), c.offered) << c.action;
}

TEST(PageScript, ParameterArrivesAsOneStringLiteral) {
  const struct {
    const char* value;
    const char* literal;
  } cases[] = {
      {"/api", "\"/api\""},
      {"a\"b", "\"a\\\"b\""},
      {"back\\slash", "\"back\\\\slash\""},
      {"</script>", "\"\\u003c/script>\""},
      {"line\nbreak", "\"line\\u000abreak\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(with_parameter("body();", "p", c.value),
              std::string("(function (p) {\nbody();\n})(") + c.literal + ");\n")
        << c.value;
  }
}

TEST(WindowSize, FitsTheWorkArea) {
  WindowConfig config;
  config.width = 1080;
  config.height = 800;
  config.min_width = 768;
  config.min_height = 560;
  const struct {
    double area_w, area_h;
    double w, h, min_w, min_h;
  } cases[] = {
      {1920, 1052, 1080, 800, 768, 560},  // 1080p
      {960, 512, 960, 512, 768, 512},     // 1080p at a scale of 2, with a panel
      {700, 400, 700, 400, 700, 400},     // smaller than the minimum both ways
      {0, 0, 1080, 800, 768, 560},        // no work area known
  };
  for (const auto& c : cases) {
    // Size and minimums are each capped by the work area. On 960 by 512, the 1080 by 800 window
    // becomes 960 by 512, and its 768 by 560 minimum becomes 768 by 512. A 0 by 0 area leaves the
    // configured values unchanged.
    const FittedSize fitted = fit_to_work_area(config, c.area_w, c.area_h);
    EXPECT_EQ(fitted.width, c.w) << c.area_w;
    EXPECT_EQ(fitted.height, c.h) << c.area_h;
    EXPECT_EQ(fitted.min_width, c.min_w) << c.area_w;
    EXPECT_EQ(fitted.min_height, c.min_h) << c.area_h;
  }
  WindowConfig unlimited;
  // When the configuration sets no minimum, fitting does not invent one from the work area.
  EXPECT_FALSE(fit_to_work_area(unlimited, 960, 540).min_width.has_value());
}

}  // namespace
}  // namespace morlix::platform::gtk
