// Launch-to-paint of one desktop program: starts it, waits for its window (found by title) to
// show more than one colour below the top eighth, prints the milliseconds, then closes the window
// as a window manager would and waits for the program to end.
// Usage: launch_to_paint TITLE PROGRAM [ARGS...]   (on an X display)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

std::string window_title(Display* d, Window w) {
  const Atom net_name = XInternAtom(d, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  Atom type{};
  int format = 0;
  unsigned long count = 0, left = 0;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(d, w, net_name, 0, 1024, False, utf8, &type, &format, &count, &left,
                         &data) == Success &&
      data) {
    title.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
  }
  return title;
}

std::optional<Window> find_window(Display* d, Window parent, const std::string& title) {
  Window root{}, up{};
  Window* children = nullptr;
  unsigned int n = 0;
  if (!XQueryTree(d, parent, &root, &up, &children, &n)) return std::nullopt;
  std::optional<Window> found;
  for (unsigned int i = 0; i < n && !found; ++i) {
    XWindowAttributes attrs{};
    if (window_title(d, children[i]) == title && XGetWindowAttributes(d, children[i], &attrs) &&
        attrs.map_state == IsViewable) {
      found = children[i];
    } else {
      found = find_window(d, children[i], title);
    }
  }
  if (children) XFree(children);
  return found;
}

bool painted(Display* d, Window w) {
  XWindowAttributes attrs{};
  if (!XGetWindowAttributes(d, w, &attrs) || attrs.width < 10 || attrs.height < 100) return false;
  const int top = attrs.height / 8;
  XImage* image = XGetImage(d, w, 0, top, static_cast<unsigned>(attrs.width),
                            static_cast<unsigned>(attrs.height - top), AllPlanes, ZPixmap);
  if (!image) return false;
  std::set<unsigned long> colours;
  for (int y = 0; y < image->height && colours.size() < 3; y += 4) {
    for (int x = 0; x < image->width; x += 4) colours.insert(XGetPixel(image, x, y));
  }
  XDestroyImage(image);
  return colours.size() > 2;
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
  XFlush(d);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: launch_to_paint TITLE PROGRAM [ARGS...]\n", stderr);
    return 2;
  }
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fputs("launch_to_paint: no X display\n", stderr);
    return 2;
  }
  XSetErrorHandler(+[](Display*, XErrorEvent*) { return 0; });
  const std::string title = argv[1];

  const auto start = Clock::now();
  const pid_t child = fork();
  if (child == 0) {
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  std::optional<Window> window;
  std::optional<double> ms;
  int status = 0;
  while (Clock::now() - start < std::chrono::seconds(60)) {
    if (waitpid(child, &status, WNOHANG) == child) {
      std::fprintf(stderr, "launch_to_paint: %s ended before painting\n", argv[2]);
      return 1;
    }
    if (!window) window = find_window(d, DefaultRootWindow(d), title);
    if (window && painted(d, *window)) {
      ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (window) ask_to_close(d, *window);
  const auto close_by = Clock::now() + std::chrono::seconds(20);
  while (waitpid(child, &status, WNOHANG) != child) {
    if (Clock::now() > close_by) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  XCloseDisplay(d);
  if (!ms) {
    std::fputs("launch_to_paint: no painted window within 60 s\n", stderr);
    return 1;
  }
  std::printf("%.0f\n", *ms);
  return 0;
}
