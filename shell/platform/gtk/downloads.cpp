#include "downloads.hpp"

#include <glib/gstdio.h>

#include <cstdio>
#include <system_error>

#include "morlix/platform/download_name.hpp"

namespace morlix::platform::gtk {
namespace {

bool from_own_blob(WebKitDownload* download, const std::string& origin) {
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  if (!uri) return false;
  const std::string prefix = "blob:" + origin + "/";
  return std::string_view(uri).starts_with(prefix);
}

gboolean decide_destination(WebKitDownload* download, const gchar* suggested, gpointer) {
  const std::filesystem::path folder = downloads_folder();
  if (g_mkdir_with_parents(folder.c_str(), 0755) != 0) {
    std::fprintf(stderr, "morlix-studio: cannot create the Downloads folder %s\n", folder.c_str());
    webkit_download_cancel(download);
    return TRUE;
  }
  const std::filesystem::path target = free_download_path(
      folder, safe_download_name(suggested ? suggested : ""), [](const std::filesystem::path& p) {
        std::error_code error;
        return std::filesystem::exists(std::filesystem::symlink_status(p, error));
      });
  gchar* uri = g_filename_to_uri(target.c_str(), nullptr, nullptr);
  if (!uri) {
    webkit_download_cancel(download);
    return TRUE;
  }
  webkit_download_set_allow_overwrite(download, FALSE);
  webkit_download_set_destination(download, uri);
  g_free(uri);
  return TRUE;
}

void on_failed(WebKitDownload*, GError* error, gpointer) {
  if (error &&
      !g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)) {
    std::fprintf(stderr, "morlix-studio: download failed: %s\n", error->message);
  }
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  const auto* origin = static_cast<const std::string*>(data);
  if (!from_own_blob(download, *origin)) {
    webkit_download_cancel(download);
    return;
  }
  g_signal_connect(download, "decide-destination", G_CALLBACK(decide_destination), nullptr);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), nullptr);
}

}  // namespace

std::filesystem::path downloads_folder() {
  if (const gchar* xdg = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD); xdg && *xdg) {
    return xdg;
  }
  return std::filesystem::path(g_get_home_dir()) / "Downloads";
}

void handle_downloads(WebKitWebContext* context, const std::string* origin) {
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started),
                   const_cast<std::string*>(origin));
}

}  // namespace morlix::platform::gtk
