/*
 * Handles WebKit's download signals for one web context. download-started checks each download
 * against the page policy and cancels any it refuses; decide-destination picks a free name in the
 * Downloads folder; failed and finished report the outcome to the NativeWindow that owns the
 * download's view. failed tags the download with a data key before finished runs, so finished can
 * tell a saved file from a failed one. The PagePolicy pointer reaches the handlers as signal user
 * data.
 */
#include "downloads.hpp"

#include <glib/gstdio.h>

#include <cstdio>
#include <string>
#include <system_error>

#include "morlix/platform/download_name.hpp"
#include "native_window.hpp"

namespace morlix::platform::gtk {
namespace {

// Null when the download has no view or the view was not made by a NativeWindow; callers then only
// log, or show nothing.
NativeWindow* window_of(WebKitDownload* download) {
  return NativeWindow::of_view(webkit_download_get_web_view(download));
}

// The destination is a file URI; no destination, or a URI that is not a local file, gives an empty
// string.
std::string destination_path(WebKitDownload* download) {
  const char* uri = webkit_download_get_destination(download);
  gchar* path = uri ? g_filename_from_uri(uri, nullptr, nullptr) : nullptr;
  std::string out = path ? path : "";
  g_free(path);
  return out;
}

void report_failure(WebKitDownload* download, const std::string& name, const std::string& why) {
  // Always logged, even when no window is left to show the message.
  std::fprintf(stderr, "morlix-studio: download of %s failed: %s\n", name.c_str(), why.c_str());
  if (NativeWindow* window = window_of(download)) window->show_download_failed(name, why);
}

// Returning TRUE tells WebKit the destination was decided here, in the cancelled cases as well.
gboolean decide_destination(WebKitDownload* download, const gchar* suggested, gpointer data) {
  const auto* policy = static_cast<const PagePolicy*>(data);
  // A null suggestion is passed to the policy as an empty name.
  const std::string name = policy->download_file_name(suggested ? suggested : "");
  const std::filesystem::path folder = downloads_folder();
  // The folder is made before a name is chosen, so the existence test below checks a real folder.
  if (g_mkdir_with_parents(folder.c_str(), 0755) != 0) {
    report_failure(download, name, "the Downloads folder " + folder.string() + " cannot be made");
    webkit_download_cancel(download);
    return TRUE;
  }
  // symlink_status, rather than status, makes a dangling symlink count as taken. An error leaves a
  // status that exists() reports as false, so that name counts as free.
  const std::filesystem::path target =
      free_download_path(folder, name, [](const std::filesystem::path& p) {
        std::error_code error;
        return std::filesystem::exists(std::filesystem::symlink_status(p, error));
      });
  // Null when the path cannot be written as a URI; the download is then refused.
  gchar* uri = g_filename_to_uri(target.c_str(), nullptr, nullptr);
  if (!uri) {
    report_failure(download, name, "the file name cannot be used");
    webkit_download_cancel(download);
    return TRUE;
  }
  // Overwrite stays off, so an existing file at the target is not replaced.
  webkit_download_set_allow_overwrite(download, FALSE);
  webkit_download_set_destination(download, uri);
  g_free(uri);
  return TRUE;
}

void on_finished(WebKitDownload* download, gpointer) {
  // "finished" also follows a failure; only a download that kept its destination was saved.
  if (g_object_get_data(G_OBJECT(download), "morlix-failed")) return;
  const std::string saved = destination_path(download);
  // No local destination means nothing to announce.
  if (saved.empty()) return;
  if (NativeWindow* window = window_of(download)) window->show_download_saved(saved);
}

void on_failed(WebKitDownload* download, GError* error, gpointer) {
  // The tag is set before the reason is checked, so a cancelled download also gets no "saved"
  // notice from the finished handler.
  g_object_set_data(G_OBJECT(download), "morlix-failed", GINT_TO_POINTER(1));
  // A cancel is ours (a refused download) or the user's; neither is news.
  if (!error ||
      g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)) {
    return;
  }
  // The destination's file name is used when one was set, since the suggested name is not kept
  // here; otherwise "the video".
  const std::string saved = destination_path(download);
  report_failure(download,
                 saved.empty() ? "the video" : std::filesystem::path(saved).filename().string(),
                 error->message);
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  const auto* policy = static_cast<const PagePolicy*>(data);
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  // Both policy callbacks must exist. A missing one refuses every download, as does a request
  // without a URI.
  if (!uri || !policy->may_download || !policy->download_file_name || !policy->may_download(uri)) {
    webkit_download_cancel(download);
    return;
  }
  // Only accepted downloads get these handlers, so refused ones never reach decide_destination or
  // the notices.
  g_signal_connect(download, "decide-destination", G_CALLBACK(decide_destination), data);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), nullptr);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), nullptr);
}

}  // namespace

std::filesystem::path downloads_folder() {
  // An unset or empty XDG download directory falls back to ~/Downloads.
  if (const gchar* xdg = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD); xdg && *xdg) {
    return xdg;
  }
  return std::filesystem::path(g_get_home_dir()) / "Downloads";
}

void handle_downloads(WebKitWebContext* context, const PagePolicy* policy) {
  // The const_cast exists only because signal data is untyped; every handler reads the policy
  // through a const pointer.
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started),
                   const_cast<PagePolicy*>(policy));
}

}  // namespace morlix::platform::gtk
