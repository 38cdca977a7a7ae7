#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "morlix/platform/menu_texts.hpp"

namespace morlix::shell {

// The channel on which the window's page script tells the page's language.
inline constexpr std::string_view kLanguageChannel = "morlixLanguage";

// The window's menus in every language the studio speaks.
std::vector<platform::MenuLanguage> studio_menu_languages();

// The studio's language for a locale as the C library reads it (LC_ALL, then LC_MESSAGES, then
// LANG; "tr_TR.UTF-8" is Turkish), as the page picks it from the browser's: French and Turkish
// by their prefix, English for anything else.
std::string menu_language_from_locale(const char* lc_all, const char* lc_messages,
                                      const char* lang);

}  // namespace morlix::shell
