#include "native_window.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <utility>
#include <vector>

#include "gobject_ptr.hpp"
#include "page_scripts.hpp"

namespace morlix::platform::gtk {
namespace {

// Connects a menu item to a member-function call on the window.
template <auto Method>
void connect_item(GtkWidget* item, NativeWindow* self) {
  g_signal_connect_swapped(item, "activate", G_CALLBACK(+[](NativeWindow* w) { (w->*Method)(); }),
                           self);
}

GtkWidget* add_item(GtkWidget* menu, const char* label) {
  GtkWidget* item = gtk_menu_item_new_with_mnemonic(label);
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  return item;
}

void add_separator(GtkWidget* menu) {
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
}

GtkWidget* add_menu(GtkWidget* bar, const char* label) {
  GtkWidget* top = gtk_menu_item_new_with_mnemonic(label);
  GtkWidget* menu = gtk_menu_new();
  gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), menu);
  gtk_menu_shell_append(GTK_MENU_SHELL(bar), top);
  return menu;
}

// A working shortcut.
void bind(GtkWidget* item, GtkAccelGroup* accel, guint key, GdkModifierType mods) {
  gtk_widget_add_accelerator(item, "activate", accel, key, mods, GTK_ACCEL_VISIBLE);
}

// Shown beside the item only: the web view already handles these keys itself, and binding them
// here would keep them from the page.
void hint(GtkWidget* item, guint key, GdkModifierType mods) {
  if (GtkWidget* label = gtk_bin_get_child(GTK_BIN(item)); GTK_IS_ACCEL_LABEL(label)) {
    gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), key, mods);
  }
}

GdkPixbuf* icon_pixbuf(const RgbaIcon& icon) {
  if (icon.width == 0 || icon.pixels.size() != std::size_t{icon.width} * icon.height * 4) {
    return nullptr;
  }
  GBytes* bytes = g_bytes_new(icon.pixels.data(), icon.pixels.size());
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                static_cast<int>(icon.height), static_cast<int>(icon.width * 4));
  g_bytes_unref(bytes);
  return pixbuf;
}

bool on_app_origin(std::string_view uri, std::string_view origin) {
  if (!uri.starts_with(origin)) return false;
  const std::string_view rest = uri.substr(origin.size());
  return rest.empty() || rest.starts_with('/') || rest.starts_with('?') || rest.starts_with('#');
}

// The window shows the app and nothing else: navigations leave neither the app origin nor its
// own blob: URLs (the studio's download link), and no other window is opened.
gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                       WebKitPolicyDecisionType type, gpointer data) {
  const auto* origin = static_cast<const std::string*>(data);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      const std::string_view target = uri ? uri : "";
      if (on_app_origin(target, *origin) || on_app_origin(target, "blob:" + *origin) ||
          target == "about:blank") {
        // The autoplay policy travels with each navigation's decision.
        GObjectPtr<WebKitWebsitePolicies> policies(
            webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr));
        webkit_policy_decision_use_with_policies(decision, policies.get());
      } else {
        webkit_policy_decision_ignore(decision);
      }
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    default:
      return FALSE;  // responses: shown, or handed to the download handler, which screens them
  }
}

}  // namespace

std::string start_url(const AppDescription& app, const WindowConfig& config) {
  if (config.url.find("://") != std::string::npos) return config.url;
  std::string path = config.url == "index.html" ? "" : config.url;
  if (path.starts_with('/')) path.erase(0, 1);
  return app.app_scheme + "://" + app.app_host + "/" + path;
}

NativeWindow::NativeWindow(const AppDescription& app, const WindowConfig& config,
                           WebKitWebContext* context, WindowHooks hooks)
    : app_(app), config_(config), hooks_(std::move(hooks)) {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* win = GTK_WINDOW(window_);
  gtk_window_set_title(win, config_.title.c_str());
  gtk_window_set_default_size(win, static_cast<int>(config_.width),
                              static_cast<int>(config_.height));
  GdkGeometry limits{};
  int hints = 0;
  if (config_.min_width || config_.min_height) {
    limits.min_width = static_cast<int>(config_.min_width.value_or(0));
    limits.min_height = static_cast<int>(config_.min_height.value_or(0));
    hints |= GDK_HINT_MIN_SIZE;
  }
  if (config_.max_width || config_.max_height) {
    limits.max_width = static_cast<int>(config_.max_width.value_or(G_MAXSHORT));
    limits.max_height = static_cast<int>(config_.max_height.value_or(G_MAXSHORT));
    hints |= GDK_HINT_MAX_SIZE;
  }
  if (hints != 0) {
    gtk_window_set_geometry_hints(win, nullptr, &limits, static_cast<GdkWindowHints>(hints));
  }
  gtk_window_set_resizable(win, config_.resizable);
  gtk_window_set_decorated(win, config_.decorations);
  gtk_window_set_deletable(win, config_.closable);
  gtk_window_set_keep_above(win, config_.always_on_top);
  gtk_window_set_keep_below(win, config_.always_on_bottom);
  gtk_window_set_skip_taskbar_hint(win, config_.skip_taskbar);
  gtk_window_set_accept_focus(win, config_.focusable);
  gtk_window_set_focus_on_map(win, config_.focus);
  if (config_.visible_on_all_workspaces) gtk_window_stick(win);
  if (config_.center) gtk_window_set_position(win, GTK_WIN_POS_CENTER);
  if (config_.x && config_.y)
    gtk_window_move(win, static_cast<int>(*config_.x), static_cast<int>(*config_.y));
  if (GObjectPtr<GdkPixbuf> icon(icon_pixbuf(app_.window_icon)); icon) {
    gtk_window_set_icon(win, icon.get());
  }

  view_ =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                   "is-controlled-by-automation", app_.allow_automation, nullptr));
  origin_ = app_.app_scheme + "://" + app_.app_host;
  g_signal_connect(view_, "decide-policy", G_CALLBACK(decide_policy), &origin_);
  // A close asked of the web view (the page, or a WebDriver ending its session) closes the window.
  g_signal_connect_swapped(view_, "close", G_CALLBACK(gtk_window_close), window_);
  WebKitUserContentManager* scripts = webkit_web_view_get_user_content_manager(view_);
  const std::string allowed = origin_ + "/*";
  const char* allow_list[] = {allowed.c_str(), nullptr};
  for (const char* source : {kFormBodyScript, kAutoplayScript}) {
    WebKitUserScript* script =
        webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
    webkit_user_content_manager_add_script(scripts, script);
    webkit_user_script_unref(script);
  }
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_enable_developer_extras(settings, config_.devtools);
  webkit_settings_set_enable_javascript(settings, TRUE);
  if (config_.user_agent) webkit_settings_set_user_agent(settings, config_.user_agent->c_str());
  // File drags are left to the web view, which hands them to the page as drag-and-drop events.

  GtkAccelGroup* accel = gtk_accel_group_new();
  gtk_window_add_accel_group(win, accel);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_start(GTK_BOX(box), build_menu_bar(accel), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(view_), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window_), box);
  g_object_unref(accel);

  g_signal_connect(window_, "window-state-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* e, NativeWindow* self) {
                     self->fullscreen_ = (e->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
                     self->maximized_ = (e->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
                     return FALSE;
                   }),
                   this);
  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, NativeWindow* self) {
                     self->window_ = nullptr;
                     self->view_ = nullptr;
                     if (self->hooks_.on_destroyed) self->hooks_.on_destroyed();
                   }),
                   this);

  webkit_web_view_load_uri(view_, start_url(app_, config_).c_str());
}

NativeWindow::~NativeWindow() {
  if (window_) gtk_widget_destroy(window_);
}

void NativeWindow::show() {
  if (!config_.visible) return;
  gtk_widget_show_all(window_);
  if (config_.maximized) gtk_window_maximize(gtk_window());
  if (config_.fullscreen) gtk_window_fullscreen(gtk_window());
  if (config_.focus) gtk_widget_grab_focus(GTK_WIDGET(view_));
}

GtkWidget* NativeWindow::build_menu_bar(GtkAccelGroup* accel) {
  GtkWidget* bar = gtk_menu_bar_new();
  const auto ctrl = GDK_CONTROL_MASK;
  const auto ctrl_shift = static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_SHIFT_MASK);

  GtkWidget* app_menu = add_menu(bar, app_.product_name.c_str());
  connect_item<&NativeWindow::show_about>(add_item(app_menu, "_About"), this);
  add_separator(app_menu);
  GtkWidget* services = add_item(app_menu, "_Services");
  gtk_menu_item_set_submenu(GTK_MENU_ITEM(services), gtk_menu_new());
  gtk_widget_set_sensitive(services, FALSE);  // no system services on this platform
  add_separator(app_menu);
  GtkWidget* hide = add_item(app_menu, "_Hide");
  bind(hide, accel, GDK_KEY_h, ctrl);
  g_signal_connect_swapped(hide, "activate", G_CALLBACK(gtk_window_iconify), window_);
  GtkWidget* hide_others = add_item(app_menu, "Hide _Others");
  g_signal_connect_swapped(hide_others, "activate", G_CALLBACK(+[](GtkWindow* self) {
                             GList* all = gtk_window_list_toplevels();
                             for (GList* l = all; l; l = l->next) {
                               if (l->data != self && gtk_widget_get_visible(GTK_WIDGET(l->data))) {
                                 gtk_window_iconify(GTK_WINDOW(l->data));
                               }
                             }
                             g_list_free(all);
                           }),
                           window_);
  add_separator(app_menu);
  GtkWidget* quit = add_item(app_menu, "_Quit");
  bind(quit, accel, GDK_KEY_q, ctrl);
  g_signal_connect_swapped(quit, "activate", G_CALLBACK(+[](NativeWindow* self) {
                             if (self->hooks_.quit) self->hooks_.quit();
                           }),
                           this);

  GtkWidget* file = add_menu(bar, "_File");
  GtkWidget* close = add_item(file, "_Close Window");
  bind(close, accel, GDK_KEY_w, ctrl);
  g_signal_connect_swapped(close, "activate", G_CALLBACK(gtk_window_close), window_);

  GtkWidget* edit_menu = add_menu(bar, "_Edit");
  struct EditItem {
    const char* label;
    const char* command;
    guint key;
    GdkModifierType mods;
  };
  const EditItem kEditItems[] = {
      {"_Undo", WEBKIT_EDITING_COMMAND_UNDO, GDK_KEY_z, ctrl},
      {"_Redo", WEBKIT_EDITING_COMMAND_REDO, GDK_KEY_z, ctrl_shift},
      {nullptr, nullptr, 0, ctrl},
      {"Cu_t", WEBKIT_EDITING_COMMAND_CUT, GDK_KEY_x, ctrl},
      {"_Copy", WEBKIT_EDITING_COMMAND_COPY, GDK_KEY_c, ctrl},
      {"_Paste", WEBKIT_EDITING_COMMAND_PASTE, GDK_KEY_v, ctrl},
      {"Select _All", WEBKIT_EDITING_COMMAND_SELECT_ALL, GDK_KEY_a, ctrl},
  };
  for (const EditItem& e : kEditItems) {
    if (!e.label) {
      add_separator(edit_menu);
      continue;
    }
    GtkWidget* item = add_item(edit_menu, e.label);
    hint(item, e.key, e.mods);
    g_object_set_data(G_OBJECT(item), "morlix-command", const_cast<char*>(e.command));
    g_signal_connect(
        item, "activate", G_CALLBACK(+[](GtkWidget* it, NativeWindow* self) {
          self->edit(static_cast<const char*>(g_object_get_data(G_OBJECT(it), "morlix-command")));
        }),
        this);
  }

  GtkWidget* view = add_menu(bar, "_View");
  GtkWidget* full = add_item(view, "_Full Screen");
  bind(full, accel, GDK_KEY_F11, static_cast<GdkModifierType>(0));
  connect_item<&NativeWindow::toggle_fullscreen>(full, this);

  GtkWidget* window_menu = add_menu(bar, "_Window");
  GtkWidget* minimize = add_item(window_menu, "Mi_nimize");
  bind(minimize, accel, GDK_KEY_m, ctrl);
  g_signal_connect_swapped(minimize, "activate", G_CALLBACK(gtk_window_iconify), window_);
  connect_item<&NativeWindow::toggle_maximized>(add_item(window_menu, "_Maximize"), this);
  add_separator(window_menu);
  g_signal_connect_swapped(add_item(window_menu, "_Close Window"), "activate",
                           G_CALLBACK(gtk_window_close), window_);

  add_menu(bar, "_Help");

  if (config_.zoom_hotkeys_enabled) {
    using ZoomFn = gboolean (*)(WebKitWebView*);
    const auto connect_zoom = [&](guint key, ZoomFn fn) {
      gtk_accel_group_connect(accel, key, ctrl, GTK_ACCEL_VISIBLE,
                              g_cclosure_new_swap(G_CALLBACK(fn), view_, nullptr));
    };
    const ZoomFn in = +[](WebKitWebView* v) -> gboolean {
      webkit_web_view_set_zoom_level(v, webkit_web_view_get_zoom_level(v) * 1.1);
      return TRUE;
    };
    const ZoomFn out = +[](WebKitWebView* v) -> gboolean {
      webkit_web_view_set_zoom_level(v, webkit_web_view_get_zoom_level(v) / 1.1);
      return TRUE;
    };
    const ZoomFn reset = +[](WebKitWebView* v) -> gboolean {
      webkit_web_view_set_zoom_level(v, 1.0);
      return TRUE;
    };
    connect_zoom(GDK_KEY_plus, in);
    connect_zoom(GDK_KEY_equal, in);
    connect_zoom(GDK_KEY_minus, out);
    connect_zoom(GDK_KEY_0, reset);
  }
  return bar;
}

void NativeWindow::show_about() {
  GtkWidget* dialog = gtk_about_dialog_new();
  GtkAboutDialog* about = GTK_ABOUT_DIALOG(dialog);
  gtk_about_dialog_set_program_name(about, app_.about.name.c_str());
  gtk_about_dialog_set_version(about, app_.about.version.c_str());
  gtk_about_dialog_set_comments(about, app_.about.description.c_str());
  std::vector<const char*> authors;
  for (const auto& a : app_.about.authors) authors.push_back(a.c_str());
  authors.push_back(nullptr);
  gtk_about_dialog_set_authors(about, authors.data());
  if (GObjectPtr<GdkPixbuf> icon(icon_pixbuf(app_.window_icon)); icon) {
    gtk_about_dialog_set_logo(about, icon.get());
  }
  gtk_window_set_transient_for(GTK_WINDOW(dialog), gtk_window());
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show(dialog);
}

void NativeWindow::toggle_fullscreen() {
  if (fullscreen_) {
    gtk_window_unfullscreen(gtk_window());
  } else {
    gtk_window_fullscreen(gtk_window());
  }
}

void NativeWindow::toggle_maximized() {
  if (maximized_) {
    gtk_window_unmaximize(gtk_window());
  } else {
    gtk_window_maximize(gtk_window());
  }
}

void NativeWindow::edit(const char* command) {
  if (view_ && command) webkit_web_view_execute_editing_command(view_, command);
}

}  // namespace morlix::platform::gtk
