/*
 * Looks up a language's menu texts by exact id; with repeated ids the first entry wins. The
 * pointer refers into the vector.
 */
#include "morlix/platform/menu_texts.hpp"

namespace morlix::platform {

const MenuTexts* find_menu_texts(const std::vector<MenuLanguage>& languages, std::string_view id) {
  for (const MenuLanguage& language : languages) {
    if (language.id == id) return &language.texts;
  }
  return nullptr;
}

}  // namespace morlix::platform
