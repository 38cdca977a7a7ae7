// Starts the real studio on the X display, waits for its window to show the page, checks the
// window's title, class and limits, closes it as a window manager would, and expects a clean exit.
// A second launch brings the first window back and ends. Runs on a session bus of its own.
#include <gtest/gtest.h>
// Xlib defines macros such as None and Bool; it comes after the test framework.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr const char* kTitle = "Who is Rera Morlix?";

struct DisplayCloser {
  void operator()(Display* d) const { XCloseDisplay(d); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// Polls until `ready` holds; a generous bound only guards against hanging forever.
bool eventually(const std::function<bool()>& ready, std::chrono::seconds bound = 90s) {
  const auto until = std::chrono::steady_clock::now() + bound;
  while (std::chrono::steady_clock::now() < until) {
    if (ready()) return true;
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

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

std::optional<Window> find_window(Display* d, Window parent) {
  Window root{}, up{};
  Window* children = nullptr;
  unsigned int n = 0;
  if (!XQueryTree(d, parent, &root, &up, &children, &n)) return std::nullopt;
  std::optional<Window> found;
  for (unsigned int i = 0; i < n && !found; ++i) {
    XWindowAttributes attrs{};
    if (window_title(d, children[i]) == kTitle && XGetWindowAttributes(d, children[i], &attrs) &&
        attrs.map_state == IsViewable) {
      found = children[i];
    } else {
      found = find_window(d, children[i]);
    }
  }
  if (children) XFree(children);
  return found;
}

void count_windows(Display* d, Window parent, int& count) {
  Window root{}, up{};
  Window* children = nullptr;
  unsigned int n = 0;
  if (!XQueryTree(d, parent, &root, &up, &children, &n)) return;
  for (unsigned int i = 0; i < n; ++i) {
    XWindowAttributes attrs{};
    if (window_title(d, children[i]) == kTitle && XGetWindowAttributes(d, children[i], &attrs) &&
        attrs.map_state == IsViewable) {
      ++count;
    } else {
      count_windows(d, children[i], count);
    }
  }
  if (children) XFree(children);
}

// WM_CLASS as "instance/class".
std::string window_class(Display* d, Window w) {
  XClassHint hint{};
  if (!XGetClassHint(d, w, &hint)) return {};
  std::string out = std::string(hint.res_name ? hint.res_name : "") + "/" +
                    (hint.res_class ? hint.res_class : "");
  if (hint.res_name) XFree(hint.res_name);
  if (hint.res_class) XFree(hint.res_class);
  return out;
}

std::string desktop_entry_value(const std::string& key) {
  std::ifstream in(MORLIX_DESKTOP_ENTRY);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(key + "=")) return line.substr(key.size() + 1);
  }
  return {};
}

// Number of distinct colours in the lower part of the window, below the menu bar.
std::size_t colours_in_page(Display* d, Window w) {
  XWindowAttributes attrs{};
  if (!XGetWindowAttributes(d, w, &attrs) || attrs.width < 10 || attrs.height < 100) return 0;
  const int top = attrs.height / 8;
  XImage* image = XGetImage(d, w, 0, top, static_cast<unsigned>(attrs.width),
                            static_cast<unsigned>(attrs.height - top), AllPlanes, ZPixmap);
  if (!image) return 0;
  std::set<unsigned long> colours;
  for (int y = 0; y < image->height; y += 2) {
    for (int x = 0; x < image->width; x += 2) colours.insert(XGetPixel(image, x, y));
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
  XFlush(d);
}

std::string read_text(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// `without_bus`: as in an X session with no D-Bus: no bus address and a runtime folder with no
// bus socket in it.
pid_t launch_studio(const fs::path& home, const fs::path& log, bool without_bus = false) {
  const pid_t child = fork();
  if (child == 0) {
    // The user's runtime folder, as a session has one, without a bus socket in it.
    setenv("XDG_RUNTIME_DIR", (home / "runtime").c_str(), 1);
    if (without_bus) unsetenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string data = "XDG_DATA_HOME=" + (home / "data").string();
    const std::string cache = "XDG_CACHE_HOME=" + (home / "cache").string();
    putenv(const_cast<char*>(data.c_str()));
    putenv(const_cast<char*>(cache.c_str()));
    if (FILE* f = std::freopen(log.c_str(), "a", stderr)) (void)f;
    execl(MORLIX_STUDIO_EXE, MORLIX_STUDIO_EXE, static_cast<char*>(nullptr));
    _exit(127);
  }
  return child;
}

TEST(StudioWindow, ShowsThePageAndClosesCleanly) {
  DisplayPtr display(XOpenDisplay(nullptr));
  ASSERT_TRUE(display) << "no X display: run under xvfb-run";
  Display* d = display.get();
  // Windows come and go while the tree is walked; errors about vanished ones are expected.
  XSetErrorHandler(+[](Display*, XErrorEvent*) { return 0; });

  const fs::path home = fs::temp_directory_path() / ("morlix-smoke-" + std::to_string(getpid()));
  fs::remove_all(home);
  fs::create_directories(home);
  const fs::path log = home / "studio.log";

  const pid_t child = launch_studio(home, log);
  ASSERT_GE(child, 0);
  int status = 0;
  bool exited = false;
  const auto child_gone = [&] {
    if (!exited && waitpid(child, &status, WNOHANG) == child) exited = true;
    return exited;
  };

  std::optional<Window> window;
  ASSERT_TRUE(eventually([&] {
    window = find_window(d, DefaultRootWindow(d));
    return window.has_value() || child_gone();
  }));
  ASSERT_TRUE(window && !exited) << read_text(log);

  // Docks match the window to its desktop entry by class.
  const std::string wm_class = desktop_entry_value("StartupWMClass");
  ASSERT_FALSE(wm_class.empty());
  EXPECT_EQ(window_class(d, *window), wm_class + "/" + wm_class);

  XWindowAttributes attrs{};
  ASSERT_TRUE(XGetWindowAttributes(d, *window, &attrs));
  EXPECT_EQ(attrs.width, 1080);
  EXPECT_EQ(attrs.height, 800);
  XSizeHints hints{};
  long supplied = 0;
  ASSERT_TRUE(XGetWMNormalHints(d, *window, &hints, &supplied));
  ASSERT_TRUE(hints.flags & PMinSize);
  EXPECT_EQ(hints.min_width, 768);
  EXPECT_EQ(hints.min_height, 560);
  EXPECT_FALSE(hints.flags & PMaxSize);

  // The page has rendered once the web view is no longer one flat colour.
  EXPECT_TRUE(eventually([&] { return colours_in_page(d, *window) > 1 || child_gone(); }));
  EXPECT_FALSE(exited) << read_text(log);

  ask_to_close(d, *window);
  const bool ended = eventually(child_gone, 60s);
  if (!ended) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  ASSERT_TRUE(ended) << "the studio kept running after its window was closed";
  ASSERT_TRUE(WIFEXITED(status)) << read_text(log);
  EXPECT_EQ(WEXITSTATUS(status), 0) << read_text(log);
  // Local storage lives in a persistent store named by the bundle identifier.
  EXPECT_TRUE(fs::is_directory(home / "data" / "app.morlix.studio"));
  fs::remove_all(home);
}

// A second launch with a session bus brings the first window back; without one (a minimal X
// session) it cannot, and says so, and ends: never a hang, never a second studio on the same data.
// The parameter: whether the first and whether the second launch find no bus.
class SecondLaunch : public ::testing::TestWithParam<std::pair<bool, bool>> {};

TEST_P(SecondLaunch, EndsLeavingTheFirstWindowAlone) {
  const auto [first_without_bus, without_bus] = GetParam();
  DisplayPtr display(XOpenDisplay(nullptr));
  ASSERT_TRUE(display) << "no X display: run under xvfb-run";
  Display* d = display.get();
  XSetErrorHandler(+[](Display*, XErrorEvent*) { return 0; });
  ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr)
      << "no session bus: run under dbus-run-session";

  const fs::path home = fs::temp_directory_path() / ("morlix-second-" + std::to_string(getpid()));
  fs::remove_all(home);
  fs::create_directories(home / "runtime");
  fs::permissions(home / "runtime", fs::perms::owner_all);
  const fs::path log = home / "studio.log";
  const fs::path second_log = home / "second.log";

  const pid_t first = launch_studio(home, log, first_without_bus);
  ASSERT_GE(first, 0);
  int status = 0;
  bool first_gone = false;
  const auto first_ended = [&] {
    if (!first_gone && waitpid(first, &status, WNOHANG) == first) first_gone = true;
    return first_gone;
  };
  std::optional<Window> window;
  ASSERT_TRUE(eventually([&] {
    window = find_window(d, DefaultRootWindow(d));
    return window.has_value() || first_ended();
  }));
  ASSERT_TRUE(window && !first_gone) << read_text(log);

  const pid_t second = launch_studio(home, second_log, without_bus);
  ASSERT_GE(second, 0);
  int second_status = 0;
  const bool second_ended =
      eventually([&] { return waitpid(second, &second_status, WNOHANG) == second; }, 60s);
  if (!second_ended) {
    kill(second, SIGKILL);
    waitpid(second, &second_status, 0);
  }
  EXPECT_TRUE(second_ended) << "the second launch kept running\n" << read_text(second_log);
  EXPECT_TRUE(WIFEXITED(second_status) && WEXITSTATUS(second_status) == 0) << read_text(second_log);
  if (without_bus) {
    EXPECT_NE(read_text(second_log).find("The studio is already running."), std::string::npos)
        << read_text(second_log);
  }

  std::this_thread::sleep_for(2s);  // a second window would have mapped by now
  int windows = 0;
  count_windows(d, DefaultRootWindow(d), windows);
  EXPECT_EQ(windows, 1);
  EXPECT_FALSE(first_ended()) << read_text(log);

  ask_to_close(d, *window);
  if (!eventually(first_ended, 60s)) {
    kill(first, SIGKILL);
    waitpid(first, &status, 0);
  }
  fs::remove_all(home);
}

INSTANTIATE_TEST_SUITE_P(StudioWindow, SecondLaunch,
                         ::testing::Values(std::pair{false, false}, std::pair{true, true},
                                           std::pair{false, true}),
                         [](const ::testing::TestParamInfo<std::pair<bool, bool>>& param) {
                           return std::string(param.param.first ? "FirstWithoutABus"
                                                                : "FirstOnTheBus") +
                                  (param.param.second ? "SecondWithoutABus" : "SecondOnTheBus");
                         });

}  // namespace
