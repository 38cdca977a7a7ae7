// Launch-to-paint of one desktop program: starts it, waits for its window (found by title) to
// show more than one colour below the top eighth, prints the milliseconds, then closes the window
// as a window manager would and waits for the program to end.
// Usage: launch_to_paint TITLE PROGRAM [ARGS...]   (on an X display)
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>

#include "x11_windows.hpp"

namespace {

using Clock = std::chrono::steady_clock;
namespace x11 = morlix::shell::x11;

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: launch_to_paint TITLE PROGRAM [ARGS...]\n", stderr);
    return 2;
  }
  const x11::DisplayPtr display = x11::open_display();
  if (!display) {
    std::fputs("launch_to_paint: no X display\n", stderr);
    return 2;
  }
  Display* d = display.get();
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
    if (!window) window = x11::find_window(d, title);
    if (window && x11::colours_in_page(d, *window, 3) > 2) {
      ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (window) x11::ask_to_close(d, *window);
  const auto close_by = Clock::now() + std::chrono::seconds(20);
  while (waitpid(child, &status, WNOHANG) != child) {
    if (Clock::now() > close_by) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!ms) {
    std::fputs("launch_to_paint: no painted window within 60 s\n", stderr);
    return 1;
  }
  std::printf("%.0f\n", *ms);
  return 0;
}
