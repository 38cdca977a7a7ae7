// The start sequence against a stand-in shell platform: what run() hands to the builder.
#include <gtest/gtest.h>

#include <future>

#include "app_origin.hpp"
#include "generated_context.hpp"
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

TEST(StartSequence, BuildsTheContextAndRunsTheShellWithIt) {
  Recorded recorded;
  StartParts parts = default_start_parts();
  parts.make_builder = [&] { return std::make_unique<RecordingBuilder>(recorded); };
  run_with(std::move(parts));  // returns: the stand-in's event loop "ended" at once

  EXPECT_EQ(recorded.setup_calls, 1);
  EXPECT_TRUE(recorded.setup_ok);
  const platform::AppDescription& d = recorded.description;
  EXPECT_EQ(d.product_name, "Who is Rera Morlix");
  EXPECT_EQ(d.bundle_identifier, "app.morlix.studio");
  EXPECT_EQ(d.about.name, "Who is Rera Morlix");
  EXPECT_EQ(d.about.version, "1.5.0");
  EXPECT_EQ(d.about.description, "Who is Rera Morlix desktop application");
  EXPECT_EQ(d.window_icon.pixels.size(), 4096u);
  ASSERT_EQ(d.windows.size(), 1u);
  EXPECT_EQ(d.windows[0].label, "main");
  EXPECT_EQ(d.app_scheme + "://" + d.app_host, kAppOrigin);

  // The registered scheme answers from the embedded files, and keeps them alive on its own.
  ASSERT_EQ(d.schemes.size(), 1u);
  EXPECT_EQ(d.schemes[0].scheme, kAppScheme);
  std::promise<platform::SchemeResponse> promise;
  auto answer = promise.get_future();
  d.schemes[0].handler({"GET", std::string(kAppOrigin) + "/", {}, {}},
                       platform::Responder(std::make_unique<testing::CaptureSink>(promise)));
  const auto r = answer.get();
  EXPECT_EQ(r.status, 200);
  EXPECT_TRUE(r.body == *embedded_asset_store().get("/index.html"));
}

}  // namespace
}  // namespace morlix::shell
