#pragma once
// What the start-up probe and the window test look for on an X display: top-level windows by
// title, whether their page has painted, and closing them as a window manager would.
#include <X11/Xlib.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morlix::shell::x11 {

struct DisplayCloser {
  void operator()(Display* d) const noexcept { XCloseDisplay(d); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// The default display with errors ignored: windows come and go while the tree is walked, and
// errors about vanished ones are expected. Null when there is no display.
DisplayPtr open_display();

// _NET_WM_NAME as UTF-8; empty when unset.
std::string window_title(Display* d, Window w);

// Viewable windows with exactly this title, in tree order; a match's own children are not searched.
std::vector<Window> windows_titled(Display* d, const std::string& title);
std::optional<Window> find_window(Display* d, const std::string& title);

// Distinct colours below the top eighth (the menu bar), counted up to `enough`: a page that has
// rendered is no longer one flat colour. Zero for a window too small to hold a page.
std::size_t colours_in_page(Display* d, Window w, std::size_t enough);

// WM_DELETE_WINDOW, as a window manager sends it when the user closes the window.
void ask_to_close(Display* d, Window w);

}  // namespace morlix::shell::x11
