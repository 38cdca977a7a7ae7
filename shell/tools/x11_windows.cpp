/*
 * Finds X11 windows by their _NET_WM_NAME title, counts the distinct colours in a sample of a
 * window's pixels, and asks a window to close through the WM_DELETE_WINDOW protocol. open_display
 * installs a handler that ignores every X error, so a window vanishing mid-query makes that call
 * fail instead of Xlib's default handler exiting.
 */
#include "x11_windows.hpp"

#include <X11/Xutil.h>

#include <set>

namespace morlix::shell::x11 {
namespace {

// Depth-first over XQueryTree's children, bottom to top in stacking order; a viewable window with
// the title is taken and its children are not searched.
void collect_titled(Display* d, Window parent, const std::string& title, std::vector<Window>& out) {
  Window root{}, up{};
  Window* children = nullptr;
  unsigned int n = 0;
  if (!XQueryTree(d, parent, &root, &up, &children, &n)) return;
  for (unsigned int i = 0; i < n; ++i) {
    XWindowAttributes attrs{};
    if (window_title(d, children[i]) == title && XGetWindowAttributes(d, children[i], &attrs) &&
        attrs.map_state == IsViewable) {
      out.push_back(children[i]);
    } else {
      collect_titled(d, children[i], title, out);
    }
  }
  if (children) XFree(children);
}

}  // namespace

DisplayPtr open_display() {
  DisplayPtr display(XOpenDisplay(nullptr));
  // Returning 0 discards the error; the handler is process-wide and installed only when the
  // display opened.
  if (display) XSetErrorHandler(+[](Display*, XErrorEvent*) { return 0; });
  return display;
}

std::string window_title(Display* d, Window w) {
  const Atom net_name = XInternAtom(d, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  Atom type{};
  int format = 0;
  unsigned long count = 0, left = 0;
  unsigned char* data = nullptr;
  std::string title;
  // Reads at most 1024 32-bit units, 4096 bytes, as UTF8_STRING; an absent or unreadable property
  // leaves the title empty.
  if (XGetWindowProperty(d, w, net_name, 0, 1024, False, utf8, &type, &format, &count, &left,
                         &data) == Success &&
      data) {
    title.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
  }
  return title;
}

std::vector<Window> windows_titled(Display* d, const std::string& title) {
  std::vector<Window> out;
  collect_titled(d, DefaultRootWindow(d), title, out);
  return out;
}

std::optional<Window> find_window(Display* d, const std::string& title) {
  const std::vector<Window> found = windows_titled(d, title);
  if (found.empty()) return std::nullopt;
  return found.front();
}

std::size_t colours_in_page(Display* d, Window w, std::size_t enough) {
  XWindowAttributes attrs{};
  if (!XGetWindowAttributes(d, w, &attrs) || attrs.width < 10 || attrs.height < 100) return 0;
  // Skips the top eighth: an 800 x 600 window samples rows 75 to 599, giving 132 rows of 200
  // pixels.
  const int top = attrs.height / 8;
  XImage* image = XGetImage(d, w, 0, top, static_cast<unsigned>(attrs.width),
                            static_cast<unsigned>(attrs.height - top), AllPlanes, ZPixmap);
  if (!image) return 0;
  // Every fourth pixel of every fourth row: enough to see a page, cheap enough to poll often.
  std::set<unsigned long> colours;
  // The limit is checked once per row, so the count can pass enough by up to one row's samples;
  // enough of 0 gives 0.
  for (int y = 0; y < image->height && colours.size() < enough; y += 4) {
    for (int x = 0; x < image->width; x += 4) colours.insert(XGetPixel(image, x, y));
  }
  XDestroyImage(image);
  return colours.size();
}

void ask_to_close(Display* d, Window w) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, w, False, NoEventMask, &e);
  // Flushes so the message goes out at once instead of waiting in the output buffer.
  XFlush(d);
}

}  // namespace morlix::shell::x11
