// The generator's output depends only on its inputs, and an unchanged input leaves the file alone.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "test_support.hpp"

namespace fs = std::filesystem;

namespace morlix::shell {
namespace {

// Fixture that runs the embed tool as a child process on small UI folders, all kept under one
// temporary root per test.
class Generator : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep concurrent test processes apart, and remove_all clears
    // anything left from an earlier run that had the same id.
    root_ = fs::temp_directory_path() /
            ("morlix-embed-test-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  static void write(const fs::path& p, std::string_view text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  }

  // Lays out a small UI folder, writing the files in the given order.
  fs::path make_dist(const std::string& name, const std::vector<std::string>& order) {
    const fs::path dist = root_ / name;
    const std::map<std::string, std::string> files = {
        {"index.html", "<!doctype html><title>t</title><script src=/assets/index-a1.js></script>"},
        {"assets/index-a1.js", "console.log('entry')"},
        {"assets/index-b2.css", "body{margin:0}"},
        {"sw.js", "self.addEventListener('fetch',()=>{})"},
        {"registerSW.js", "navigator.serviceWorker.register('/sw.js')"},
        {"workbox-1234abcd.js", "define([],function(){})"},
        {"one.svg", "<svg/>"},
        {"two.svg", "<svg/>"},
    };
    // Files are created in the order given, so two folders with equal contents can still differ in
    // creation and listing order; files.at throws on a key that is not in the map.
    for (const std::string& key : order) write(dist / key, files.at(key));
    return dist;
  }

  // Builds a shell command with the paths in single quotes and stderr discarded, and returns the
  // tool's exit code.
  int generate(const fs::path& dist, const fs::path& out,
               const fs::path& config = MORLIX_SHELL_CONFIG) {
    const std::string cmd = std::string(MORLIX_EMBED_TOOL) + " --config '" + config.string() +
                            "' --dist '" + dist.string() + "' --icon '" + MORLIX_WINDOW_ICON +
                            "' --output '" + out.string() + "' 2>/dev/null";
    const int status = std::system(cmd.c_str());
    // A child that did not exit normally, for example one killed by a signal, gives -1, which
    // never equals the 0 of success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  fs::path root_;
};

const std::vector<std::string> kForward = {"index.html",
                                           "assets/index-a1.js",
                                           "assets/index-b2.css",
                                           "sw.js",
                                           "registerSW.js",
                                           "workbox-1234abcd.js",
                                           "one.svg",
                                           "two.svg"};

TEST_F(Generator, SameInputGivesTheSameSourceWhateverTheFileOrder) {
  std::vector<std::string> backward(kForward.rbegin(), kForward.rend());
  ASSERT_EQ(generate(make_dist("a", kForward), root_ / "a.cpp"), 0);
  ASSERT_EQ(generate(make_dist("b", backward), root_ / "b.cpp"), 0);
  const auto a = testing::read_file(root_ / "a.cpp");
  EXPECT_TRUE(a == testing::read_file(root_ / "b.cpp"));

  // The two identical icons share one copy of their bytes.
  const std::string text = testing::text_of(a);
  // Finds the generated entry that starts with {"<key>", { and returns its text up to the next
  // comma, which is the entry's first field; equal fields mean two keys share stored bytes.
  const auto stored_as = [&](std::string_view key) {
    const std::string entry = "{\"" + std::string(key) + "\", {";
    const auto at = text.find(entry);
    if (at == std::string::npos) return std::string("<no entry>");
    const auto from = at + entry.size();
    return text.substr(from, text.find(',', from) - from);
  };
  EXPECT_EQ(stored_as("/one.svg"), stored_as("/two.svg"));
  // index.html's content differs from the icons', so its field must differ too, which shows that
  // the equality above is not trivial.
  EXPECT_NE(stored_as("/one.svg"), stored_as("/index.html"));
}

TEST_F(Generator, UnchangedOutputIsNotRewritten) {
  const fs::path dist = make_dist("a", kForward);
  const fs::path out = root_ / "out.cpp";
  ASSERT_EQ(generate(dist, out), 0);
  // The timestamp is set back an hour so that any rewrite shows as a new time, even within the
  // clock's resolution.
  const auto old_time = fs::last_write_time(out) - std::chrono::hours(1);
  fs::last_write_time(out, old_time);
  ASSERT_EQ(generate(dist, out), 0);
  EXPECT_EQ(fs::last_write_time(out), old_time);

  // A single changed byte in one input must make the tool write the file again.
  write(dist / "assets/index-b2.css", "body{margin:1px}");
  ASSERT_EQ(generate(dist, out), 0);
  EXPECT_NE(fs::last_write_time(out), old_time);
}

TEST_F(Generator, RefusesAFolderWithoutTheDocumentShell) {
  // Drops index.html, the first entry of kForward.
  std::vector<std::string> without_index(kForward.begin() + 1, kForward.end());
  EXPECT_NE(generate(make_dist("a", without_index), root_ / "a.cpp"), 0);
  EXPECT_NE(generate(root_ / "does-not-exist", root_ / "b.cpp"), 0);
  // A refused run must leave no output file behind.
  EXPECT_FALSE(fs::exists(root_ / "a.cpp"));
}

TEST_F(Generator, RefusesWindowSettingsItCannotApply) {
  const fs::path dist = make_dist("a", kForward);
  const auto base =
      nlohmann::json::parse(testing::text_of(testing::read_file(MORLIX_SHELL_CONFIG)));
  // Each case sets one key in the first window of the shipped config, and accepted says whether
  // the tool must exit with 0 and write its output.
  const struct {
    std::string key;
    nlohmann::json value;
    bool accepted;
  } cases[] = {
      {"minWidth", 600, true},
      {"backgroundColor", nullptr, true},
      {"windowEffects", {{"effects", nlohmann::json::array()}}, true},  // accepted, has no effect
      {"minwidth", 600, false},                                         // misspelt
      {"alwaysOnTopp", true, false},
      {"width", "wide", false},
      {"resizable", "yes", false},
      {"title", 7, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    nlohmann::json config = base;
    config["windows"][0][c.key] = c.value;
    const fs::path config_path = root_ / "studio.conf.json";
    const fs::path out = root_ / "out.cpp";
    // Removing the earlier output lets exists() report only on this run.
    fs::remove(out);
    write(config_path, config.dump());
    EXPECT_EQ(generate(dist, out, config_path) == 0, c.accepted);
    EXPECT_EQ(fs::exists(out), c.accepted);
  }
}

}  // namespace
}  // namespace morlix::shell
