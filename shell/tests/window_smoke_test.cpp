// Starts the real studio on the X display, waits for its window to show the page, checks the
// window's title, class and limits, closes it as a window manager would, and expects a clean exit.
// A second launch brings the first window back and ends. Runs on a session bus of its own.
#include <gtest/gtest.h>
// Xlib defines macros such as None and Bool; it comes after the test framework.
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
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

#include "x11_windows.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

namespace x11 = morlix::shell::x11;

const nlohmann::json& shell_config() {
  static const nlohmann::json config = [] {
    std::ifstream in(MORLIX_SHELL_CONFIG);
    return nlohmann::json::parse(in);
  }();
  return config;
}

// A setting of the main window as the shell's configuration gives it.
template <typename T>
T window_setting(const char* key) {
  return shell_config().at("windows").at(0).at(key).get<T>();
}

std::string studio_title() { return window_setting<std::string>("title"); }

// Polls until `ready` holds; a generous bound only guards against hanging forever.
bool eventually(const std::function<bool()>& ready, std::chrono::seconds bound = 90s) {
  const auto until = std::chrono::steady_clock::now() + bound;
  while (std::chrono::steady_clock::now() < until) {
    if (ready()) return true;
    std::this_thread::sleep_for(100ms);
  }
  return false;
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
  const x11::DisplayPtr display = x11::open_display();
  ASSERT_TRUE(display) << "no X display: run under xvfb-run";
  Display* d = display.get();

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
    window = x11::find_window(d, studio_title());
    return window.has_value() || child_gone();
  }));
  ASSERT_TRUE(window && !exited) << read_text(log);

  // Docks match the window to its desktop entry by class.
  const std::string wm_class = desktop_entry_value("StartupWMClass");
  ASSERT_FALSE(wm_class.empty());
  EXPECT_EQ(window_class(d, *window), wm_class + "/" + wm_class);

  XWindowAttributes attrs{};
  ASSERT_TRUE(XGetWindowAttributes(d, *window, &attrs));
  EXPECT_EQ(attrs.width, window_setting<int>("width"));
  EXPECT_EQ(attrs.height, window_setting<int>("height"));
  XSizeHints hints{};
  long supplied = 0;
  ASSERT_TRUE(XGetWMNormalHints(d, *window, &hints, &supplied));
  ASSERT_TRUE(hints.flags & PMinSize);
  EXPECT_EQ(hints.min_width, window_setting<int>("minWidth"));
  EXPECT_EQ(hints.min_height, window_setting<int>("minHeight"));
  EXPECT_FALSE(hints.flags & PMaxSize);

  // The page has rendered once the web view is no longer one flat colour.
  EXPECT_TRUE(eventually([&] { return x11::colours_in_page(d, *window, 2) > 1 || child_gone(); }));
  EXPECT_FALSE(exited) << read_text(log);

  x11::ask_to_close(d, *window);
  const bool ended = eventually(child_gone, 60s);
  if (!ended) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  ASSERT_TRUE(ended) << "the studio kept running after its window was closed";
  ASSERT_TRUE(WIFEXITED(status)) << read_text(log);
  EXPECT_EQ(WEXITSTATUS(status), 0) << read_text(log);
  // Local storage lives in a persistent store named by the bundle identifier.
  EXPECT_TRUE(fs::is_directory(home / "data" / shell_config().at("identifier").get<std::string>()));
  fs::remove_all(home);
}

// A second launch with a session bus brings the first window back; without one (a minimal X
// session) it cannot, and says so, and ends: never a hang, never a second studio on the same data.
// The parameter: whether the first and whether the second launch find no bus.
class SecondLaunch : public ::testing::TestWithParam<std::pair<bool, bool>> {};

TEST_P(SecondLaunch, EndsLeavingTheFirstWindowAlone) {
  const auto [first_without_bus, without_bus] = GetParam();
  const x11::DisplayPtr display = x11::open_display();
  ASSERT_TRUE(display) << "no X display: run under xvfb-run";
  Display* d = display.get();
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
    window = x11::find_window(d, studio_title());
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
  EXPECT_EQ(x11::windows_titled(d, studio_title()).size(), 1u);
  EXPECT_FALSE(first_ended()) << read_text(log);

  x11::ask_to_close(d, *window);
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
