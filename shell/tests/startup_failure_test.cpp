// The three ways the start can fail: each ends the process with status 101 and says why.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

struct Outcome {
  int status = -1;
  std::string err;
};

Outcome run_command(const std::string& command) {
  const auto log = std::filesystem::temp_directory_path() /
                   ("morlix-start-" + std::to_string(::getpid()) + ".err");
  const int raw = std::system((command + " >/dev/null 2>'" + log.string() + "'").c_str());
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  std::filesystem::remove(log);
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, text.str()};
}

// Keeps the web view's data out of the real home folder if a window ever came up.
const std::string kHomes =
    "XDG_DATA_HOME=/tmp/morlix-start-test XDG_CACHE_HOME=/tmp/morlix-start-test ";

TEST(StartupFailure, EachEndsWithStatus101AndItsReport) {
  const struct {
    std::string name, command;
    std::vector<std::string> lines;  // expected in this order on standard error
  } cases[] = {
      {"worker thread cannot be created",
       "env " + kHomes + "LD_PRELOAD='" MORLIX_NO_LARGE_STACKS "' '" MORLIX_STUDIO_EXE "'",
       {"thread 'main' failed: unable to create thread with 8MiB stack: "
        "Resource temporarily unavailable (os error 11)"}},
      {"context creation fails",
       "env " + kHomes + "'" MORLIX_FAILING_PROBE "'",
       {"thread 'create-context' failed: embedded asset table is inconsistent",
        "the generated context failed during its creation"}},
      {"application cannot be built",
       "env -u DISPLAY -u WAYLAND_DISPLAY " + kHomes + "'" MORLIX_STUDIO_EXE "'",
       {"thread 'main' failed: building the application failed: cannot open the display"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome o = run_command(c.command);
    EXPECT_EQ(o.status, 101) << o.err;
    std::size_t from = 0;
    for (const std::string& line : c.lines) {
      const std::size_t at = o.err.find(line, from);
      EXPECT_NE(at, std::string::npos) << "missing: " << line << "\nin: " << o.err;
      if (at != std::string::npos) from = at + line.size();
    }
  }
}

}  // namespace
