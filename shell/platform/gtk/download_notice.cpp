/*
 * Drives a GTK info bar that reports how one download ended. show_saved and show_failed fill the
 * placeholders of the current texts and reveal the bar. The bar's response hides it and, for the
 * folder button, passes the folder remembered by the last show_saved to the open-folder callback.
 * take_texts replaces all four texts at once from a page message, relabels the button and hides
 * any notice already up. A folder that cannot be opened is reported in the same bar as an error,
 * without the folder button.
 */
#include "download_notice.hpp"

#include <memory>
#include <optional>
#include <utility>

namespace morlix::platform::gtk {
namespace {

// Response id of the folder button; any other response, such as the close button's, only hides the
// bar.
constexpr int kOpenFolderResponse = 1;

// Lets unique_ptr release strings that GLib allocated, so each return path frees them.
struct GFreeDeleter {
  void operator()(gchar* p) const noexcept { g_free(p); }
};
using GCharPtr = std::unique_ptr<gchar, GFreeDeleter>;

// g_filename_display_basename gives a readable name even for a file name not in UTF-8; a null
// result becomes "".
std::string display_basename(const std::filesystem::path& p) {
  const GCharPtr name(g_filename_display_basename(p.c_str()));
  return name ? name.get() : "";
}

// One string field of the page's message, when it is a string of well-formed UTF-8.
std::optional<std::string> string_field(JSCValue* message, std::string_view field) {
  // The property name must be null-terminated for JSC, so the view is copied into a string first.
  const std::string key(field);
  // The property comes back as a new reference, which is released below whatever its type turns
  // out to be.
  JSCValue* value = jsc_value_object_get_property(message, key.c_str());
  std::optional<std::string> out;
  if (value && jsc_value_is_string(value)) {
    const GCharPtr text(jsc_value_to_string(value));
    // Text that fails UTF-8 validation leaves the field empty, and take_texts then refuses the
    // whole message.
    if (text && g_utf8_validate(text.get(), -1, nullptr)) out = text.get();
  }
  if (value) g_object_unref(value);
  return out;
}

}  // namespace

DownloadNotice::DownloadNotice(DownloadNoticeTexts texts,
                               std::function<std::string(const std::filesystem::path&)> open_folder)
    : texts_(std::move(texts)), open_folder_(std::move(open_folder)) {
  // The bar is built once; afterwards only the label text, the message type and the button's
  // visibility change.
  bar_ = gtk_info_bar_new();
  GtkInfoBar* bar = GTK_INFO_BAR(bar_);
  gtk_info_bar_set_show_close_button(bar, TRUE);
  folder_button_ = gtk_info_bar_add_button(bar, texts_.open_folder.c_str(), kOpenFolderResponse);
  // The label is the page's text: no mnemonic is read into it.
  gtk_button_set_use_underline(GTK_BUTTON(folder_button_), FALSE);
  label_ = gtk_label_new(nullptr);
  gtk_label_set_line_wrap(GTK_LABEL(label_), TRUE);
  gtk_label_set_xalign(GTK_LABEL(label_), 0);
  gtk_label_set_selectable(GTK_LABEL(label_), TRUE);
  gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(bar)), label_);
  gtk_widget_show(label_);
  // Hidden until a download ends; show_all of the window leaves it so.
  gtk_widget_set_no_show_all(bar_, TRUE);
  g_signal_connect(bar_, "response", G_CALLBACK(+[](GtkInfoBar*, int response, gpointer d) {
                     auto* self = static_cast<DownloadNotice*>(d);
                     // Hiding comes before open_folder, because a failure that open_folder reports
                     // shows the bar again and must not be hidden straight after. `this` travels
                     // as the signal's user data, so the object must stay alive while the bar can
                     // emit.
                     gtk_widget_hide(self->bar_);
                     if (response == kOpenFolderResponse) self->open_folder();
                   }),
                   this);
}

bool DownloadNotice::take_texts(JSCValue* message) {
  // Each of the four fields must be present and a string; a missing one returns false before
  // texts_ is touched.
  if (!message || !jsc_value_is_object(message)) return false;
  const auto saved = string_field(message, kNoticeTextsSaved);
  const auto save_failed = string_field(message, kNoticeTextsSaveFailed);
  const auto open_folder = string_field(message, kNoticeTextsOpenFolder);
  const auto folder_failed = string_field(message, kNoticeTextsFolderFailed);
  if (!saved || !save_failed || !open_folder || !folder_failed) return false;
  // The texts are replaced only when checked_notice_texts accepts the whole set; otherwise the old
  // set stays in use.
  auto checked = checked_notice_texts({*saved, *save_failed, *open_folder, *folder_failed});
  if (!checked) return false;
  texts_ = std::move(*checked);
  // Without this the button would keep the label it was created with.
  gtk_button_set_label(GTK_BUTTON(folder_button_), texts_.open_folder.c_str());
  // The page tells its texts again when it moves on (a new language, a new video): a notice still
  // up belongs to the download before, in the words before, so it goes.
  gtk_widget_hide(bar_);
  return true;
}

void DownloadNotice::show_saved(const std::filesystem::path& saved) {
  // Remembered for the folder button until the next saved download replaces it. For
  // /home/u/Downloads/clip.mp4, {file} becomes clip.mp4 and {folder} becomes Downloads.
  folder_ = saved.parent_path();
  show(GTK_MESSAGE_INFO,
       fill_placeholders(texts_.saved, {{"file", display_basename(saved)},
                                        {"folder", display_basename(folder_)}}),
       true);
}

// No folder is offered, since nothing was saved; folder_ keeps whatever the last success set.
void DownloadNotice::show_failed(const std::string& name, const std::string& reason) {
  show(GTK_MESSAGE_ERROR,
       fill_placeholders(texts_.save_failed, {{"file", name}, {"reason", reason}}), false);
}

// Reads the label back instead of a stored copy, so it reports exactly what is on screen.
std::string DownloadNotice::text() const { return gtk_label_get_text(GTK_LABEL(label_)); }

std::string DownloadNotice::button_label() const {
  const char* label = gtk_button_get_label(GTK_BUTTON(folder_button_));
  // GTK returns null for a button that has no label; that becomes "".
  return label ? label : "";
}

bool DownloadNotice::shown() const { return gtk_widget_get_visible(bar_); }

// Showing again while a notice is visible just replaces its text, type and button.
void DownloadNotice::show(GtkMessageType type, const std::string& text, bool offer_folder) {
  gtk_info_bar_set_message_type(GTK_INFO_BAR(bar_), type);
  gtk_label_set_text(GTK_LABEL(label_), text.c_str());
  gtk_widget_set_visible(folder_button_, offer_folder);
  gtk_widget_show(bar_);
}

void DownloadNotice::open_folder() {
  // Without a callback the button does nothing beyond hiding the bar.
  if (!open_folder_) return;
  // A non-empty answer is the reason the folder could not be opened. It goes into the
  // folder_failed text as {reason}.
  if (const std::string why = open_folder_(folder_); !why.empty()) {
    show(GTK_MESSAGE_ERROR, fill_placeholders(texts_.folder_failed, {{"reason", why}}), false);
  }
}

}  // namespace morlix::platform::gtk
