#pragma once

#include <webkit2/webkit2.h>

#include <filesystem>
#include <string>

namespace morlix::platform::gtk {

// The user's Downloads folder (the XDG user directory, else ~/Downloads).
std::filesystem::path downloads_folder();

// Saves downloads the app's pages start from their own blob: URLs into the Downloads folder,
// under the page's suggested name made safe, never over an existing file. Every other download
// is cancelled. `origin` must outlive the context.
void handle_downloads(WebKitWebContext* context, const std::string* origin);

}  // namespace morlix::platform::gtk
