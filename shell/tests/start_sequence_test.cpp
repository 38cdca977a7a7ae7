// The start sequence against a stand-in shell platform: what run() hands to the builder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "app_origin.hpp"
#include "run.hpp"
#include "test_support.hpp"

namespace morlix::shell {
namespace {

struct Recorded {
  int setup_calls = 0;
  bool setup_ok = false;
  platform::AppDescription description;
};

class RecordingBuilder final : public platform::Builder {
 public:
  explicit RecordingBuilder(Recorded& out) : out_(out) {}
  Builder& setup(platform::SetupStep step) override {
    step_ = std::move(step);
    return *this;
  }
  std::expected<void, std::string> run(platform::AppDescription d) override {
    struct App final : platform::Application {
      explicit App(const platform::AppDescription& d) : d_(d), pool_(1) {}
      const platform::AppDescription& description() const override { return d_; }
      platform::TaskPool& task_pool() override { return pool_; }
      void quit() override {}
      const platform::AppDescription& d_;
      platform::TaskPool pool_;
    } app(d);
    if (step_) {
      ++out_.setup_calls;
      out_.setup_ok = step_(app).has_value();
    }
    out_.description = std::move(d);
    return {};
  }

 private:
  Recorded& out_;
  platform::SetupStep step_;
};

// A context unlike the studio's own, so that every value the shell is given can be traced back
// to the field it came from.
Context stand_in_context(AssetStore assets) {
  Context c;
  c.config.product_name = "Probe Studio";
  c.config.version = "9.9.9";  // the about box shows the package's version, not this one
  c.config.bundle_identifier = "org.example.probe";
  platform::WindowConfig main_window;
  main_window.label = "editor";
  main_window.title = "Probe";
  platform::WindowConfig second = main_window;
  second.label = "preview";
  second.create = false;
  c.config.windows = {main_window, second};
  c.assets = assets;
  c.default_window_icon = {2, 1, {1, 2, 3, 4, 5, 6, 7, 8}};
  c.package = {"probe-package", SemVer{2, 3, 4, "rc.1", "build.7"}, "A probe", {"A", "B"}};
  return c;
}

TEST(StartSequence, HandsTheCreatedContextToTheShell) {
  const auto files =
      testing::OwnedStore::of_files({{"/index.html", "<!doctype html>probe"}, {"/only.txt", "x"}});
  Recorded recorded;
  int created = 0;
  StartParts parts;
  parts.make_builder = [&] { return std::make_unique<RecordingBuilder>(recorded); };
  parts.assets = files->store();
  parts.create_context = [&](AssetStore assets) {
    ++created;
    return stand_in_context(assets);
  };
  const auto config_home =
      std::filesystem::temp_directory_path() / ("morlix-start-" + std::to_string(::getpid()));
  std::filesystem::remove_all(config_home);
  ::setenv("XDG_CONFIG_HOME", config_home.c_str(), 1);
  run_with(std::move(parts));  // returns: the stand-in's event loop "ended" at once

  EXPECT_EQ(created, 1);
  EXPECT_EQ(recorded.setup_calls, 1);
  EXPECT_TRUE(recorded.setup_ok);
  const platform::AppDescription& d = recorded.description;
  EXPECT_EQ(d.product_name, "Probe Studio");
  EXPECT_EQ(d.bundle_identifier, "org.example.probe");
  EXPECT_EQ(d.about.name, "probe-package");
  EXPECT_EQ(d.about.version, "2.3.4-rc.1+build.7");
  EXPECT_EQ(d.about.description, "A probe");
  EXPECT_EQ(d.about.authors, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(d.window_icon.pixels, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  ASSERT_EQ(d.windows.size(), 2u);
  EXPECT_EQ(d.windows[0].label, "editor");
  EXPECT_EQ(d.windows[1].label, "preview");
  EXPECT_FALSE(d.windows[1].create);
  EXPECT_EQ(d.app_scheme + "://" + d.app_host, kAppOrigin);

  // The page zoom is kept in the folder named by the bundle identifier.
  ASSERT_TRUE(d.save_zoom && d.load_zoom);
  d.save_zoom(1.5);
  EXPECT_TRUE(std::filesystem::exists(config_home / "org.example.probe" / "zoom"));
  EXPECT_EQ(d.load_zoom(), 1.5);
  std::filesystem::remove_all(config_home);

  // The app origin answers from the files the context was created with, after run_with has let
  // go of the context: the scheme keeps it alive on its own.
  ASSERT_EQ(d.schemes.size(), 1u);
  EXPECT_EQ(d.schemes[0].scheme, kAppScheme);
  const struct {
    std::string_view path, body;
  } cases[] = {
      {"/", "<!doctype html>probe"}, {"/only.txt", "x"}, {"/elsewhere", "<!doctype html>probe"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto r = testing::ask(d.schemes[0].handler,
                                {"GET", std::string(kAppOrigin) + std::string(c.path), {}, {}});
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(testing::text_of(r.body), c.body);
  }
}

}  // namespace
}  // namespace morlix::shell
