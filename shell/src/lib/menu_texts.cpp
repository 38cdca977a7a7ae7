/*
 * Holds the studio's menu labels in English, Turkish and French, each set keyed by a language
 * code, and picks one of those codes from the locale environment values. describe_app in run.cpp
 * puts both the list and the chosen code into the app description, so the two must agree on the
 * codes.
 */
#include "menu_texts.hpp"

namespace morlix::shell {

// Every code menu_language_from_locale can return ("en", "tr", "fr") has an entry here. A new
// language needs both a text set here and a prefix test below, or its entry is never chosen.
std::vector<platform::MenuLanguage> studio_menu_languages() {
  return {
      {"en",
       {.about = "_About",
        .services = "_Services",
        .hide = "_Hide",
        .hide_others = "Hide _Others",
        .quit = "_Quit",
        .file = "_File",
        .close_window = "_Close Window",
        .edit = "_Edit",
        .undo = "_Undo",
        .redo = "_Redo",
        .cut = "Cu_t",
        .copy = "_Copy",
        .paste = "_Paste",
        .select_all = "Select _All",
        .view = "_View",
        .full_screen = "_Full Screen",
        .zoom_in = "Zoom _In",
        .zoom_out = "Zoom _Out",
        .actual_size = "_Actual Size",
        .window = "_Window",
        .minimize = "Mi_nimize",
        .maximize = "_Maximize",
        .help = "_Help",
        .about_app = "_About {app}"}},
      {"tr",
       {.about = "_Hakkında",
        .services = "_Hizmetler",
        .hide = "_Gizle",
        .hide_others = "_Diğerlerini Gizle",
        .quit = "Çı_k",
        .file = "_Dosya",
        .close_window = "Pencereyi _Kapat",
        .edit = "Dü_zen",
        .undo = "_Geri Al",
        .redo = "_Yinele",
        .cut = "_Kes",
        .copy = "K_opyala",
        .paste = "_Yapıştır",
        .select_all = "_Tümünü Seç",
        .view = "_Görünüm",
        .full_screen = "_Tam Ekran",
        .zoom_in = "_Yakınlaştır",
        .zoom_out = "_Uzaklaştır",
        .actual_size = "_Gerçek Boyut",
        .window = "_Pencere",
        .minimize = "_Simge Durumuna Küçült",
        .maximize = "_Büyüt",
        .help = "_Yardım",
        .about_app = "{app} _Hakkında"}},
      {"fr",
       {.about = "À _propos",
        .services = "_Services",
        .hide = "_Masquer",
        .hide_others = "Masquer les _autres",
        .quit = "_Quitter",
        .file = "_Fichier",
        .close_window = "_Fermer la fenêtre",
        .edit = "É_dition",
        .undo = "_Annuler",
        .redo = "_Rétablir",
        .cut = "Co_uper",
        .copy = "_Copier",
        .paste = "C_oller",
        .select_all = "_Tout sélectionner",
        .view = "_Affichage",
        .full_screen = "_Plein écran",
        .zoom_in = "Zoom _avant",
        .zoom_out = "Zoom a_rrière",
        .actual_size = "_Taille réelle",
        .window = "Fe_nêtre",
        .minimize = "Réd_uire",
        .maximize = "A_grandir",
        .help = "Aid_e",
        .about_app = "À _propos de {app}"}},
  };
}

std::string menu_language_from_locale(const char* lc_all, const char* lc_messages,
                                      const char* lang) {
  std::string_view locale;
  // The first variable that is set and non-empty decides, even when it names no studio language.
  // LC_ALL="C" with LANG="fr_FR.UTF-8" gives "en", while LC_ALL="" with the same LANG gives "fr".
  for (const char* value : {lc_all, lc_messages, lang}) {
    if (value && *value) {
      locale = value;
      break;
    }
  }
  if (locale.starts_with("fr")) return "fr";
  if (locale.starts_with("tr")) return "tr";
  // Also reached when all three are null or empty, since locale then stays empty.
  return "en";
}

}  // namespace morlix::shell
