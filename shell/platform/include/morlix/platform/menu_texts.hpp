#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace morlix::platform {

// The labels of the window's standard menus in one language; "_" marks the mnemonic.
// `about_app` may name the application with "{app}".
struct MenuTexts {
  std::string about, services, hide, hide_others, quit;
  std::string file, close_window;
  std::string edit, undo, redo, cut, copy, paste, select_all;
  std::string view, full_screen, zoom_in, zoom_out, actual_size;
  std::string window, minimize, maximize;
  std::string help, about_app;
  bool operator==(const MenuTexts&) const = default;
};

struct MenuLanguage {
  std::string id;  // as the page names it: "en", "tr", ...
  MenuTexts texts;
};

// The texts of language `id`, or null when the table has none.
const MenuTexts* find_menu_texts(const std::vector<MenuLanguage>& languages, std::string_view id);

}  // namespace morlix::platform
