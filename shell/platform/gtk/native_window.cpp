/*
 * Builds and runs one studio window: a GtkWindow holding a menu bar, the download notice and a
 * WebKit web view, all created in the constructor in a fixed order. The view keeps a pointer to
 * its NativeWindow under a data key, which the download handlers use to reach the window. Signal
 * handlers, mostly captureless lambdas that receive `this` as data, feed page policy, context
 * menus, file drops, zoom, language and notice-text messages and window state into the object.
 * When the GtkWindow is destroyed, a handler clears window_ and view_ and calls the on_destroyed
 * hook; present, set_zoom, edit and the download reports check for that before acting.
 */
#include "native_window.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

#include "gobject_ptr.hpp"
#include "morlix/platform/zoom.hpp"
#include "page_scripts.hpp"

namespace morlix::platform::gtk {
namespace {

// Key under which the view stores its NativeWindow pointer; of_view reads it back.
constexpr const char* kWindowKey = "morlix-native-window";
// Key holding each edit item's WebKit command name, read back by the item's activate handler.
constexpr const char* kCommandKey = "morlix-command";

// Connects a menu item to a member-function call on the window.
template <auto Method>
void connect_item(GtkWidget* item, NativeWindow* self) {
  // The member pointer is a template argument, so the lambda captures nothing and converts to the
  // plain function pointer that GObject needs.
  g_signal_connect_swapped(item, "activate", G_CALLBACK(+[](NativeWindow* w) { (w->*Method)(); }),
                           self);
}

GtkWidget* add_item(GtkWidget* menu, const char* label) {
  // With a mnemonic, an underscore in the label marks the item's access key.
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
  // GTK_ACCEL_VISIBLE both binds the key and shows it beside the item.
  gtk_widget_add_accelerator(item, "activate", accel, key, mods, GTK_ACCEL_VISIBLE);
}

// Shown beside the item only: the web view already handles these keys itself, and binding them
// here would keep them from the page.
void hint(GtkWidget* item, guint key, GdkModifierType mods) {
  // Only the accel label's text is set and no accelerator is added, so the key still reaches the
  // view.
  if (GtkWidget* label = gtk_bin_get_child(GTK_BIN(item)); GTK_IS_ACCEL_LABEL(label)) {
    gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), key, mods);
  }
}

GdkPixbuf* icon_pixbuf(const RgbaIcon& icon) {
  // The pixels must be exactly width × height × 4 bytes of RGBA; a 16×16 icon needs 1024 bytes.
  // Any other size, or a zero width, returns null.
  if (icon.width == 0 || icon.pixels.size() != std::size_t{icon.width} * icon.height * 4) {
    return nullptr;
  }
  // The pixbuf takes its own reference on the bytes, so ours is dropped right after. The returned
  // pixbuf is a new reference that the caller owns.
  GBytes* bytes = g_bytes_new(icon.pixels.data(), icon.pixels.size());
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                static_cast<int>(icon.height), static_cast<int>(icon.width * 4));
  g_bytes_unref(bytes);
  return pixbuf;
}

// Navigations follow the app's rule; pages never open windows of their own.
gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                       WebKitPolicyDecisionType type, gpointer data) {
  const auto* policy = static_cast<const PagePolicy*>(data);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      // A missing rule refuses every navigation; a null URI is judged as an empty string.
      if (!policy->may_navigate || !policy->may_navigate(uri ? uri : "")) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
      // The autoplay policy travels with each navigation's decision.
      GObjectPtr<WebKitWebsitePolicies> policies(webkit_website_policies_new_with_policies(
          "autoplay", policy->autoplay ? WEBKIT_AUTOPLAY_ALLOW : WEBKIT_AUTOPLAY_DENY, nullptr));
      webkit_policy_decision_use_with_policies(decision, policies.get());
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      // Refusing here stops window.open and links with a new-window target from creating views.
      webkit_policy_decision_ignore(decision);
      return TRUE;
    default:
      return FALSE;  // responses: shown, or handed to the download handler, which screens them
  }
}

// Keeps the editing items of the page's context menu, without separators at the ends or twice in
// a row; no menu at all when none is left.
gboolean keep_editing_items(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                            WebKitHitTestResult*, gpointer) {
  // Items are collected first and removed after the walk, because removing an item changes the
  // list being walked.
  std::vector<WebKitContextMenuItem*> dropped;
  bool last_kept_is_separator = true;  // none at the start
  for (GList* l = webkit_context_menu_get_items(menu); l; l = l->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(l->data);
    const bool separator = webkit_context_menu_item_is_separator(item);
    // A separator is kept only right after a kept item that is not a separator. [Back, sep, Copy,
    // sep, sep, Paste, sep] keeps Copy, sep, Paste, sep; the trailing sep then goes below.
    const bool keep = separator
                          ? !last_kept_is_separator
                          : is_editing_action(webkit_context_menu_item_get_stock_action(item));
    if (keep) {
      last_kept_is_separator = separator;
    } else {
      dropped.push_back(item);
    }
  }
  for (WebKitContextMenuItem* item : dropped) webkit_context_menu_remove(menu, item);
  if (const guint n = webkit_context_menu_get_n_items(menu); n > 0) {
    WebKitContextMenuItem* last = webkit_context_menu_get_item_at_position(menu, n - 1);
    if (webkit_context_menu_item_is_separator(last)) webkit_context_menu_remove(menu, last);
  }
  // TRUE stops WebKit from showing the now empty menu; FALSE lets the trimmed menu show.
  return webkit_context_menu_get_n_items(menu) == 0 ? TRUE : FALSE;
}

// The atom is interned by GDK, so atoms can be compared by value below.
GdkAtom uri_list_atom() { return gdk_atom_intern_static_string("text/uri-list"); }

// Whether a drag offers files the way file managers do.
bool offers_uri_list(GdkDragContext* drag) {
  for (GList* l = gdk_drag_context_list_targets(drag); l; l = l->next) {
    if (GDK_POINTER_TO_ATOM(l->data) == uri_list_atom()) return true;
  }
  return false;
}

std::string json_string(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || c == '<') {
      // Six characters and the terminator fit in eight bytes.
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace

std::string start_url(const AppDescription& app, const WindowConfig& config) {
  // A URL with a scheme is used as it is; anything else is taken as a path on the app origin.
  if (config.url.find("://") != std::string::npos) return config.url;
  std::string path = config.url == "index.html" ? "" : config.url;
  if (path.starts_with('/')) path.erase(0, 1);
  return app.app_scheme + "://" + app.app_host + "/" + path;
}

// Cut, copy, paste, delete, select-all, input-method, emoji and spelling actions count as editing;
// every other action returns false.
bool is_editing_action(WebKitContextMenuAction action) {
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
    case WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS:
    case WEBKIT_CONTEXT_MENU_ACTION_UNICODE:
    case WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI:
    case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
    case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR:
      return true;
    default:
      return false;
  }
}

std::string with_parameter(std::string_view script, std::string_view parameter,
                           std::string_view value) {
  // Wraps the script in a function that is called at once with one parameter holding the
  // JSON-quoted value: script S, parameter p and value x give (function (p) { S })("x");. The
  // parameter name is pasted in as it is.
  return "(function (" + std::string(parameter) + ") {\n" + std::string(script) + "\n})(" +
         json_string(value) + ");\n";
}

NativeWindow::NativeWindow(GtkApplication* application, const AppDescription& app,
                           const WindowConfig& config, WebKitWebContext* context, WindowHooks hooks)
    : app_(app), config_(config), hooks_(std::move(hooks)) {
  // Uses the configured menu language when it is known, else the first listed one; with no
  // languages, menu_texts_ keeps its default-constructed value.
  if (const MenuTexts* texts = find_menu_texts(app_.menu_languages, app_.menu_language)) {
    menu_texts_ = *texts;
  } else if (!app_.menu_languages.empty()) {
    menu_texts_ = app_.menu_languages.front().texts;
  }
  // The order matters: the window must exist before it is sized, the view before the scripts,
  // message handlers, drops and zoom, and the notice before the box packs its widget.
  create_window(application);
  fit_size_to_screen();
  create_web_view(context);
  inject_page_scripts();
  create_download_notice();
  listen_for_notice_texts();
  listen_for_language();
  take_file_drops();
  restore_zoom();

  // Once added, the window holds its own reference to the accel group, so the one from creation is
  // dropped below.
  GtkAccelGroup* accel = gtk_accel_group_new();
  gtk_window_add_accel_group(gtk_window(), accel);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  // Packed from top to bottom: menu bar, notice, then the view, which is the only child that
  // expands.
  gtk_box_pack_start(GTK_BOX(box), build_menu_bar(accel), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), notice_->widget(), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(view_), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window_), box);
  g_object_unref(accel);

  connect_window_state();
  // Loading starts last, when every handler and script is in place, so the first page already gets
  // them.
  webkit_web_view_load_uri(view_, start_url(app_, config_).c_str());
}

NativeWindow::~NativeWindow() {
  // The message handlers were connected with `this` as data; disconnecting them by `this` stops
  // them reaching this object once it is gone. This is skipped once destroy has cleared view_.
  if (view_) {
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(view_), this);
  }
  // Destroying the window runs the destroy handler, which clears window_ and view_ and calls
  // on_destroyed.
  if (window_) gtk_widget_destroy(window_);
}

NativeWindow* NativeWindow::of_view(WebKitWebView* view) {
  // Null for a null view or for a view not made by a NativeWindow.
  return view ? static_cast<NativeWindow*>(g_object_get_data(G_OBJECT(view), kWindowKey)) : nullptr;
}

void NativeWindow::create_window(GtkApplication* application) {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // A window added to the application keeps the application running while it is open.
  if (application) gtk_window_set_application(GTK_WINDOW(window_), application);
  GtkWindow* win = gtk_window();
  gtk_window_set_title(win, config_.title.c_str());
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
  // A position is applied only when both coordinates are set.
  if (config_.x && config_.y) {
    gtk_window_move(win, static_cast<int>(*config_.x), static_cast<int>(*config_.y));
  }
  // The window takes its own reference to the icon; the local owner drops ours when the if ends.
  if (GObjectPtr<GdkPixbuf> icon(icon_pixbuf(app_.window_icon)); icon) {
    gtk_window_set_icon(win, icon.get());
  }
}

// Sizes are logical points, as the work area is; at a scale of 2 a 1080p screen is 960x540.
void NativeWindow::fit_size_to_screen() {
  // With no monitor the area stays 0×0, and those zeros are what fit_to_work_area receives.
  GdkRectangle area{};
  GdkDisplay* display = gdk_display_get_default();
  // The primary monitor is used first, else the first one listed.
  GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
  if (!monitor && display && gdk_display_get_n_monitors(display) > 0) {
    monitor = gdk_display_get_monitor(display, 0);
  }
  if (monitor) gdk_monitor_get_workarea(monitor, &area);
  const FittedSize size = fit_to_work_area(config_, area.width, area.height);
  GtkWindow* win = gtk_window();
  gtk_window_set_default_size(win, static_cast<int>(size.width), static_cast<int>(size.height));
  GdkGeometry limits{};
  int hints = 0;
  // Minimums come from the fitted size and maximums straight from the config. Each hint is set
  // only when one side of it exists; the missing side is 0 for a minimum and G_MAXSHORT, 32767,
  // for a maximum.
  if (size.min_width || size.min_height) {
    limits.min_width = static_cast<int>(size.min_width.value_or(0));
    limits.min_height = static_cast<int>(size.min_height.value_or(0));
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
}

void NativeWindow::create_web_view(WebKitWebContext* context) {
  // is-controlled-by-automation can only be set at construction, so the view is made with
  // g_object_new together with its context.
  view_ =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                   "is-controlled-by-automation", app_.allow_automation, nullptr));
  // Lets the download handlers, through of_view, find this window from the view.
  g_object_set_data(G_OBJECT(view_), kWindowKey, this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(decide_policy),
                   const_cast<PagePolicy*>(&app_.page_policy));
  g_signal_connect(view_, "context-menu", G_CALLBACK(keep_editing_items), nullptr);
  // Ctrl with the wheel zooms, as in a browser; the page never sees that wheel.
  g_signal_connect(view_, "scroll-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventScroll* e, NativeWindow* self) -> gboolean {
                     // Only Ctrl on its own counts; Ctrl+Shift and other combinations scroll as
                     // usual.
                     const guint mods =
                         e->state & static_cast<guint>(gtk_accelerator_get_default_mod_mask());
                     if (mods != GDK_CONTROL_MASK) return FALSE;
                     if (!self->config_.zoom_hotkeys_enabled) return FALSE;
                     double steps = 0;
                     // Negative steps zoom in and positive steps zoom out, matching wheel up and
                     // wheel down.
                     if (e->direction == GDK_SCROLL_UP) steps = -1;
                     if (e->direction == GDK_SCROLL_DOWN) steps = 1;
                     if (e->direction == GDK_SCROLL_SMOOTH) {
                       // A touchpad's small moves add up to whole steps.
                       self->scroll_zoom_ += e->delta_y;
                       // The whole part is used and the rest is kept: deltas of 0.4, 0.4 and 0.4
                       // give 0, 0, then 1 step with 0.2 left. trunc rounds toward zero, so
                       // negative sums keep their sign.
                       steps = std::trunc(self->scroll_zoom_);
                       self->scroll_zoom_ -= steps;
                     }
                     for (; steps <= -1; ++steps) self->zoom_in();
                     for (; steps >= 1; --steps) self->zoom_out();
                     // The event is consumed even when a smooth scroll has not yet added up to a
                     // step.
                     return TRUE;
                   }),
                   this);
  // A close asked of the web view (the page, or a WebDriver ending its session) closes the window.
  g_signal_connect_swapped(view_, "close", G_CALLBACK(gtk_window_close), window_);

  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_enable_developer_extras(settings, config_.devtools);
  webkit_settings_set_enable_javascript(settings, TRUE);
  webkit_settings_set_hardware_acceleration_policy(
      settings, app_.accelerated_compositing ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS
                                             : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  // Without a configured agent WebKit keeps its own user agent.
  if (config_.user_agent) webkit_settings_set_user_agent(settings, config_.user_agent->c_str());
  // File drags are left to the web view, which hands them to the page as drag-and-drop events.
}

void NativeWindow::inject_page_scripts() {
  WebKitUserContentManager* scripts = webkit_web_view_get_user_content_manager(view_);
  const std::string allowed = app_.app_scheme + "://" + app_.app_host + "/*";
  const char* allow_list[] = {allowed.c_str(), nullptr};
  // The API prefix reaches the form script as its apiPathPrefix parameter, JSON-quoted.
  const std::string form_body =
      with_parameter(kFormBodyScript, "apiPathPrefix", app_.page_policy.api_path_prefix);
  std::vector<std::string> sources = {form_body, kMediaSourceScript, kAutoplayScript};
  // The language script is added only when there is a channel for it to post to.
  if (!app_.language_channel.empty()) {
    sources.push_back(with_parameter(kLanguageScript, "languageChannel", app_.language_channel));
  }
  for (const std::string& text : sources) {
    const char* source = text.c_str();
    WebKitUserScript* script =
        webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
    webkit_user_content_manager_add_script(scripts, script);
    // The content manager keeps its own reference to the script.
    webkit_user_script_unref(script);
  }
}

void NativeWindow::create_download_notice() {
  // The callback captures `this`; once the window is gone, open_folder returns "" without doing
  // anything.
  notice_ = std::make_unique<DownloadNotice>(
      app_.download_notice,
      [this](const std::filesystem::path& folder) { return open_folder(folder); });
}

// The page tells the texts of the download notice in the studio's language, and again whenever
// the language changes.
void NativeWindow::listen_for_notice_texts() {
  // With no channel the notice keeps the texts given in the app description.
  if (app_.notice_texts_channel.empty()) return;
  WebKitUserContentManager* scripts = webkit_web_view_get_user_content_manager(view_);
  // The channel name in the detailed signal means this handler sees only messages on that channel.
  const std::string signal = "script-message-received::" + app_.notice_texts_channel;
  g_signal_connect(scripts, signal.c_str(),
                   G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult* message,
                                  NativeWindow* self) {
                     // The result is ignored; a rejected message leaves the old texts in place.
                     self->notice_->take_texts(webkit_javascript_result_get_js_value(message));
                   }),
                   this);
  // Registering the channel makes window.webkit.messageHandlers expose it to the page.
  webkit_user_content_manager_register_script_message_handler(scripts,
                                                              app_.notice_texts_channel.c_str());
}

// The page tells its language once it shows one, and again when the user picks another; the
// menus follow it.
void NativeWindow::listen_for_language() {
  if (app_.language_channel.empty()) return;
  WebKitUserContentManager* scripts = webkit_web_view_get_user_content_manager(view_);
  const std::string signal = "script-message-received::" + app_.language_channel;
  g_signal_connect(scripts, signal.c_str(),
                   G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult* message,
                                  NativeWindow* self) {
                     JSCValue* value = webkit_javascript_result_get_js_value(message);
                     // A message that is not a string is ignored; set_menu_language refuses an
                     // unknown id.
                     if (!value || !jsc_value_is_string(value)) return;
                     gchar* id = jsc_value_to_string(value);
                     self->set_menu_language(id ? id : "");
                     g_free(id);
                   }),
                   this);
  webkit_user_content_manager_register_script_message_handler(scripts,
                                                              app_.language_channel.c_str());
}

bool NativeWindow::set_menu_language(std::string_view id) {
  // An unknown id returns false and leaves every label as it is.
  const MenuTexts* texts = find_menu_texts(app_.menu_languages, id);
  if (!texts) return false;
  menu_texts_ = *texts;
  relabel();
  return true;
}

std::vector<std::string> NativeWindow::menu_labels() const {
  std::vector<std::string> labels;
  // Labels come in creation order, followed by the Help menu's about item, which is kept apart
  // because its text has a placeholder.
  for (const auto& [item, field] : labelled_)
    labels.emplace_back(gtk_menu_item_get_label(GTK_MENU_ITEM(item)));
  if (about_app_item_) labels.emplace_back(gtk_menu_item_get_label(GTK_MENU_ITEM(about_app_item_)));
  return labels;
}

GtkWidget* NativeWindow::add_labelled(GtkWidget* menu, std::string MenuTexts::*label) {
  // The field pointer is stored with the item, so relabel can read the same field again in a new
  // language.
  GtkWidget* item = add_item(menu, (menu_texts_.*label).c_str());
  labelled_.emplace_back(item, label);
  return item;
}

GtkWidget* NativeWindow::add_labelled_menu(GtkWidget* bar, std::string MenuTexts::*label) {
  GtkWidget* menu = add_menu(bar, (menu_texts_.*label).c_str());
  // add_menu returns the submenu, not the item on the bar; the bar's last child is the item just
  // appended, and that item is the one that gets relabelled.
  GList* items = gtk_container_get_children(GTK_CONTAINER(bar));
  labelled_.emplace_back(static_cast<GtkWidget*>(g_list_last(items)->data), label);
  g_list_free(items);
  return menu;
}

void NativeWindow::relabel() {
  // Every listed item is set again from the current texts. The app menu's title, the product name,
  // is not in the list.
  for (const auto& [item, field] : labelled_) {
    gtk_menu_item_set_label(GTK_MENU_ITEM(item), (menu_texts_.*field).c_str());
  }
  if (about_app_item_) {
    // {app} becomes the product name.
    const std::string about =
        fill_placeholders(menu_texts_.about_app, {{"app", app_.product_name}});
    gtk_menu_item_set_label(GTK_MENU_ITEM(about_app_item_), about.c_str());
  }
}

// A drag from a file manager offers a URI list. WebKitGTK on X11 hands the page no files for
// it, so the window takes such drops itself and gives the file to the page.
void NativeWindow::take_file_drops() {
  // With no script to receive the files, drops stay with the web view.
  if (app_.dropped_file_script.empty()) return;
  // The handlers run before the web view's own, which then never sees these drags.
  g_signal_connect(view_, "drag-motion",
                   G_CALLBACK(+[](GtkWidget*, GdkDragContext* drag, gint, gint, guint time,
                                  gpointer) -> gboolean {
                     // Drags without a URI list fall through to the view's own handler.
                     if (!offers_uri_list(drag)) return FALSE;
                     // Copy is the only action offered for file drops.
                     gdk_drag_status(drag, GDK_ACTION_COPY, time);
                     return TRUE;
                   }),
                   nullptr);
  g_signal_connect(view_, "drag-drop",
                   G_CALLBACK(+[](GtkWidget* widget, GdkDragContext* drag, gint, gint, guint time,
                                  gpointer) -> gboolean {
                     if (!offers_uri_list(drag)) return FALSE;
                     // Asks for the URI list; the data arrives in drag-data-received.
                     gtk_drag_get_data(widget, drag, uri_list_atom(), time);
                     return TRUE;
                   }),
                   nullptr);
  g_signal_connect(view_, "drag-data-received",
                   G_CALLBACK(+[](GtkWidget* widget, GdkDragContext* drag, gint, gint,
                                  GtkSelectionData* data, guint, guint time, NativeWindow* self) {
                     // Other targets are left to the view's own handler.
                     if (gtk_selection_data_get_target(data) != uri_list_atom()) {
                       return;
                     }
                     // Keeps the view's handler from also taking this drop.
                     g_signal_stop_emission_by_name(widget, "drag-data-received");
                     gchar** uris = gtk_selection_data_get_uris(data);
                     const bool taken = uris && self->hand_dropped_uris(uris);
                     g_strfreev(uris);
                     // Tells the source whether the drop was taken; the source is never asked to
                     // delete the file.
                     gtk_drag_finish(drag, taken, FALSE, time);
                   }),
                   this);
}

bool NativeWindow::hand_dropped_uris(const char* const* uris) {
  if (!view_ || !uris) return false;
  // Only the first usable local regular file is handed to the page. Non-local URIs and files that
  // cannot be examined are skipped, but a file over the limit or a read error ends the drop with
  // false.
  for (const char* const* uri = uris; *uri; ++uri) {
    gchar* path = g_filename_from_uri(*uri, nullptr, nullptr);
    if (!path) continue;  // only local files
    const std::filesystem::path file(path);
    g_free(path);
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    if (error || !std::filesystem::is_regular_file(file, error)) continue;
    // The size check comes before reading, so no more than dropped_file_max_bytes is ever loaded.
    if (size > app_.dropped_file_max_bytes) return false;
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) return false;
    // The type is guessed from the name and contents, then turned into a MIME type; when the guess
    // fails, an empty type is sent.
    gchar* guessed = g_content_type_guess(
        file.c_str(), reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), nullptr);
    gchar* mime = guessed ? g_content_type_get_mime_type(guessed) : nullptr;
    gchar* base64 = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    const std::string name = file.filename().string();
    GVariantBuilder args;
    g_variant_builder_init(&args, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&args, "{sv}", "name", g_variant_new_string(name.c_str()));
    g_variant_builder_add(&args, "{sv}", "type", g_variant_new_string(mime ? mime : ""));
    // take_string hands the base64 buffer to the variant, so it is not freed here.
    g_variant_builder_add(&args, "{sv}", "base64", g_variant_new_take_string(base64));
    // The page's function receives name, type and base64 as named arguments; no result is awaited.
    webkit_web_view_call_async_javascript_function(view_, app_.dropped_file_script.c_str(), -1,
                                                   g_variant_builder_end(&args), nullptr, nullptr,
                                                   nullptr, nullptr, nullptr);
    g_free(mime);
    g_free(guessed);
    return true;
  }
  return false;
}

// A zoom set before the first page has committed leaves the view blank (WebKitGTK 2.50 without
// compositing), so the kept level is applied as the page commits.
void NativeWindow::restore_zoom() {
  if (!app_.load_zoom) return;
  const auto stored = app_.load_zoom();
  // A stored level that clamps to actual size needs no restoring.
  if (!stored || clamp_zoom(*stored) == kActualSize) return;
  // Cleared after the first commit applies it, so later commits leave the zoom alone.
  restored_zoom_ = clamp_zoom(*stored);
  g_signal_connect(view_, "load-changed",
                   G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, NativeWindow* self) {
                     if (event != WEBKIT_LOAD_COMMITTED || !self->restored_zoom_) return;
                     webkit_web_view_set_zoom_level(view, *self->restored_zoom_);
                     self->restored_zoom_.reset();
                   }),
                   this);
}

void NativeWindow::set_zoom(double level) {
  if (!view_) return;
  level = clamp_zoom(level);
  // An unchanged level is neither set nor saved, so further presses at a limit do nothing.
  if (level == webkit_web_view_get_zoom_level(view_)) return;
  webkit_web_view_set_zoom_level(view_, level);
  // Each change is saved as soon as it is made.
  if (app_.save_zoom) app_.save_zoom(level);
}

// set_zoom clamps whatever zoom_step returns.
void NativeWindow::zoom_in() { set_zoom(zoom_step(zoom_level(), +1)); }
void NativeWindow::zoom_out() { set_zoom(zoom_step(zoom_level(), -1)); }
void NativeWindow::actual_size() { set_zoom(kActualSize); }
double NativeWindow::zoom_level() const {
  // Reports actual size once the view is gone.
  return view_ ? webkit_web_view_get_zoom_level(view_) : kActualSize;
}

void NativeWindow::connect_window_state() {
  g_signal_connect(window_, "window-state-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* e, NativeWindow* self) {
                     // Both flags follow the window manager's reports, and the toggles below act
                     // on them.
                     self->fullscreen_ = (e->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
                     self->maximized_ = (e->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
                     // FALSE lets other handlers see the event too.
                     return FALSE;
                   }),
                   this);
  // Esc leaves full screen before the page sees it, as it does in every full-screen window.
  g_signal_connect(window_, "key-press-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventKey* e, NativeWindow* self) -> gboolean {
                     const guint mods =
                         e->state & static_cast<guint>(gtk_accelerator_get_default_mod_mask());
                     // The key is consumed only when full screen was actually left; otherwise Esc
                     // goes to the page.
                     return e->keyval == GDK_KEY_Escape && mods == 0U && self->leave_fullscreen();
                   }),
                   this);
  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, NativeWindow* self) {
                     // The widgets are gone after destroy; clearing the pointers keeps the
                     // destructor and later calls from touching them.
                     self->window_ = nullptr;
                     self->view_ = nullptr;
                     if (self->hooks_.on_destroyed) self->hooks_.on_destroyed();
                   }),
                   this);
}

void NativeWindow::show() {
  // A window configured as invisible is not shown here; present can still show it later.
  if (!config_.visible) return;
  gtk_widget_show_all(window_);
  // Maximizing and full screen are requested after the window is shown.
  if (config_.maximized) gtk_window_maximize(gtk_window());
  if (config_.fullscreen) gtk_window_fullscreen(gtk_window());
  if (config_.focus) gtk_widget_grab_focus(GTK_WIDGET(view_));
}

void NativeWindow::present() {
  if (!window_) return;
  gtk_widget_show(window_);
  gtk_window_present(gtk_window());
}

GtkWidget* NativeWindow::build_menu_bar(GtkAccelGroup* accel) {
  GtkWidget* bar = gtk_menu_bar_new();
  add_app_menu(bar, accel);
  add_file_menu(bar, accel);
  add_edit_menu(bar, accel);
  add_view_menu(bar, accel);
  add_window_menu(bar, accel);
  add_help_menu(bar);
  // Sets the about item's label, which add_help_menu creates empty, and sets every other label
  // again.
  relabel();
  return bar;
}

void NativeWindow::add_app_menu(GtkWidget* bar, GtkAccelGroup* accel) {
  // The app menu's title is the product name, not one of the menu texts, so it is not relabelled.
  GtkWidget* menu = add_menu(bar, app_.product_name.c_str());
  connect_item<&NativeWindow::show_about>(add_labelled(menu, &MenuTexts::about), this);
  add_separator(menu);
  GtkWidget* services = add_labelled(menu, &MenuTexts::services);
  gtk_menu_item_set_submenu(GTK_MENU_ITEM(services), gtk_menu_new());
  gtk_widget_set_sensitive(services, FALSE);  // no system services on this platform
  add_separator(menu);
  GtkWidget* hide = add_labelled(menu, &MenuTexts::hide);
  bind(hide, accel, GDK_KEY_h, GDK_CONTROL_MASK);
  g_signal_connect_swapped(hide, "activate", G_CALLBACK(gtk_window_iconify), window_);
  GtkWidget* hide_others = add_labelled(menu, &MenuTexts::hide_others);
  // Iconifies every other visible toplevel of this process; the GtkWindow arrives as the swapped
  // argument.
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
  add_separator(menu);
  GtkWidget* quit = add_labelled(menu, &MenuTexts::quit);
  bind(quit, accel, GDK_KEY_q, GDK_CONTROL_MASK);
  // Quit goes through the hook rather than closing only this window.
  g_signal_connect_swapped(quit, "activate", G_CALLBACK(+[](NativeWindow* self) {
                             if (self->hooks_.quit) self->hooks_.quit();
                           }),
                           this);
}

void NativeWindow::add_file_menu(GtkWidget* bar, GtkAccelGroup* accel) {
  GtkWidget* menu = add_labelled_menu(bar, &MenuTexts::file);
  GtkWidget* close = add_labelled(menu, &MenuTexts::close_window);
  bind(close, accel, GDK_KEY_w, GDK_CONTROL_MASK);
  // Closes as the title-bar button does, so close handlers still run.
  g_signal_connect_swapped(close, "activate", G_CALLBACK(gtk_window_close), window_);
}

void NativeWindow::add_edit_menu(GtkWidget* bar, GtkAccelGroup* accel) {
  const auto ctrl = GDK_CONTROL_MASK;
  const auto ctrl_shift = static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_SHIFT_MASK);
  struct EditItem {
    std::string MenuTexts::*label;
    const char* command;
    guint key;
    GdkModifierType mods;
    // The web view does not undo or redo on its own keys; these the menu binds itself.
    bool bound;
  };
  // An entry with a null label stands for a separator.
  const EditItem kEditItems[] = {
      {&MenuTexts::undo, WEBKIT_EDITING_COMMAND_UNDO, GDK_KEY_z, ctrl, true},
      {&MenuTexts::redo, WEBKIT_EDITING_COMMAND_REDO, GDK_KEY_z, ctrl_shift, true},
      {nullptr, nullptr, 0, ctrl, false},
      {&MenuTexts::cut, WEBKIT_EDITING_COMMAND_CUT, GDK_KEY_x, ctrl, false},
      {&MenuTexts::copy, WEBKIT_EDITING_COMMAND_COPY, GDK_KEY_c, ctrl, false},
      {&MenuTexts::paste, WEBKIT_EDITING_COMMAND_PASTE, GDK_KEY_v, ctrl, false},
      {&MenuTexts::select_all, WEBKIT_EDITING_COMMAND_SELECT_ALL, GDK_KEY_a, ctrl, false},
  };
  GtkWidget* menu = add_labelled_menu(bar, &MenuTexts::edit);
  for (const EditItem& e : kEditItems) {
    if (!e.label) {
      add_separator(menu);
      continue;
    }
    GtkWidget* item = add_labelled(menu, e.label);
    if (e.bound) {
      bind(item, accel, e.key, e.mods);
    } else {
      hint(item, e.key, e.mods);
    }
    // The command strings are static, and each is stored on its item, so one lambda serves every
    // item.
    g_object_set_data(G_OBJECT(item), kCommandKey, const_cast<char*>(e.command));
    g_signal_connect(
        item, "activate", G_CALLBACK(+[](GtkWidget* it, NativeWindow* self) {
          self->edit(static_cast<const char*>(g_object_get_data(G_OBJECT(it), kCommandKey)));
        }),
        this);
  }
}

void NativeWindow::add_view_menu(GtkWidget* bar, GtkAccelGroup* accel) {
  GtkWidget* menu = add_labelled_menu(bar, &MenuTexts::view);
  struct ZoomItem {
    std::string MenuTexts::*label;
    void (*connect)(GtkWidget*, NativeWindow*);
    // The first key is shown beside the item; the others (the keypad's, "=" on the "+" key of
    // layouts where "+" needs Shift) work as well.
    std::vector<guint> keys;
  };
  const ZoomItem kZoomItems[] = {
      {&MenuTexts::zoom_in,
       &connect_item<&NativeWindow::zoom_in>,
       {GDK_KEY_plus, GDK_KEY_equal, GDK_KEY_KP_Add}},
      {&MenuTexts::zoom_out,
       &connect_item<&NativeWindow::zoom_out>,
       {GDK_KEY_minus, GDK_KEY_KP_Subtract}},
      {&MenuTexts::actual_size,
       &connect_item<&NativeWindow::actual_size>,
       {GDK_KEY_0, GDK_KEY_KP_0}},
  };
  for (const ZoomItem& z : kZoomItems) {
    GtkWidget* item = add_labelled(menu, z.label);
    // With zoom keys turned off, the items still work from the menu, just without shortcuts.
    if (config_.zoom_hotkeys_enabled) {
      for (std::size_t i = 0; i < z.keys.size(); ++i) {
        // Only the first key is shown beside the item; the others are bound without being shown.
        gtk_widget_add_accelerator(item, "activate", accel, z.keys[i], GDK_CONTROL_MASK,
                                   i == 0 ? GTK_ACCEL_VISIBLE : static_cast<GtkAccelFlags>(0));
      }
    }
    z.connect(item, this);
  }
  add_separator(menu);
  GtkWidget* full = add_labelled(menu, &MenuTexts::full_screen);
  bind(full, accel, GDK_KEY_F11, static_cast<GdkModifierType>(0));
  connect_item<&NativeWindow::toggle_fullscreen>(full, this);
}

void NativeWindow::add_window_menu(GtkWidget* bar, GtkAccelGroup* accel) {
  GtkWidget* menu = add_labelled_menu(bar, &MenuTexts::window);
  GtkWidget* minimize = add_labelled(menu, &MenuTexts::minimize);
  bind(minimize, accel, GDK_KEY_m, GDK_CONTROL_MASK);
  g_signal_connect_swapped(minimize, "activate", G_CALLBACK(gtk_window_iconify), window_);
  connect_item<&NativeWindow::toggle_maximized>(add_labelled(menu, &MenuTexts::maximize), this);
  add_separator(menu);
  g_signal_connect_swapped(add_labelled(menu, &MenuTexts::close_window), "activate",
                           G_CALLBACK(gtk_window_close), window_);
}

void NativeWindow::add_help_menu(GtkWidget* bar) {
  GtkWidget* menu = add_labelled_menu(bar, &MenuTexts::help);
  // Created with an empty label that relabel fills in with the product name; that placeholder is
  // why it is kept out of labelled_.
  about_app_item_ = add_item(menu, "");
  connect_item<&NativeWindow::show_about>(about_app_item_, this);
}

void NativeWindow::show_download_saved(const std::filesystem::path& saved) {
  // A download that ends after the window has closed shows nothing.
  if (alive()) notice_->show_saved(saved);
}

void NativeWindow::show_download_failed(const std::string& name, const std::string& reason) {
  if (alive()) notice_->show_failed(name, reason);
}

std::string NativeWindow::open_folder(const std::filesystem::path& folder) {
  // Once the window is gone an empty reason is returned, so no error is shown.
  if (!alive()) return {};
  gchar* uri = g_filename_to_uri(folder.c_str(), nullptr, nullptr);
  // A path that cannot become a URI is given as the reason itself.
  if (!uri) return folder.string();
  GError* error = nullptr;
  std::string why;
  if (!gtk_show_uri_on_window(gtk_window(), uri, GDK_CURRENT_TIME, &error)) {
    // The reason is GTK's error message, or the URI when GTK gave no error.
    why = error ? error->message : uri;
    if (error) g_error_free(error);
  }
  g_free(uri);
  return why;
}

void NativeWindow::show_about() {
  GtkWidget* dialog = gtk_about_dialog_new();
  GtkAboutDialog* about = GTK_ABOUT_DIALOG(dialog);
  gtk_about_dialog_set_program_name(about, app_.about.name.c_str());
  gtk_about_dialog_set_version(about, app_.about.version.c_str());
  gtk_about_dialog_set_comments(about, app_.about.description.c_str());
  std::vector<const char*> authors;
  for (const auto& a : app_.about.authors) authors.push_back(a.c_str());
  // GTK expects a null-terminated array of author names.
  authors.push_back(nullptr);
  gtk_about_dialog_set_authors(about, authors.data());
  if (GObjectPtr<GdkPixbuf> icon(icon_pixbuf(app_.window_icon)); icon) {
    gtk_about_dialog_set_logo(about, icon.get());
  }
  gtk_window_set_transient_for(GTK_WINDOW(dialog), gtk_window());
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  // Any response, closing the dialog included, destroys it.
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

bool NativeWindow::leave_fullscreen() {
  // Returns whether it acted, which the Esc handler uses to decide whether to consume the key.
  if (!fullscreen_) return false;
  gtk_window_unfullscreen(gtk_window());
  return true;
}

void NativeWindow::toggle_maximized() {
  if (maximized_) {
    gtk_window_unmaximize(gtk_window());
  } else {
    gtk_window_maximize(gtk_window());
  }
}

void NativeWindow::edit(const char* command) {
  // Runs the command on the view's editable content; it is ignored once the view is gone or when
  // the command is null.
  if (view_ && command) webkit_web_view_execute_editing_command(view_, command);
}

}  // namespace morlix::platform::gtk
