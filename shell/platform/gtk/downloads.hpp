#pragma once

#include <webkit2/webkit2.h>

#include <filesystem>

#include "morlix/platform/page_policy.hpp"

namespace morlix::platform::gtk {

// The user's Downloads folder (the XDG user directory, else ~/Downloads).
std::filesystem::path downloads_folder();

// Saves the downloads the policy accepts into the Downloads folder, under the policy's file name
// for the page's suggestion, never over an existing file, and says so in the window that started
// it; every other download is cancelled. `policy` must outlive the context.
void handle_downloads(WebKitWebContext* context, const PagePolicy* policy);

}  // namespace morlix::platform::gtk
