// The render service inside the studio answers exactly as its router does, and a service that
// cannot start is reported per request and started again later.
#include "in_process_api.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "fake_stages.hpp"
#include "form_body.hpp"

namespace morlix::shell {
namespace {

using render::core::ApiRequest;
using render::core::ApiRouter;
using render::core::JobService;
using render::testing::as_text;

std::string header(const platform::SchemeResponse& r, std::string_view name) {
  for (const auto& [key, value] : r.headers) {
    if (key == name) return value;
  }
  return "<none>";
}

// Builds a request on the app origin with the body copied in as bytes.
platform::SchemeRequest request(std::string method, std::string path,
                                std::vector<platform::Header> headers = {}, std::string body = {}) {
  return {std::move(method), "morlix://localhost" + path, std::move(headers),
          std::vector<std::uint8_t>(body.begin(), body.end())};
}

// Fixture whose start function counts its calls and keeps a pointer to the started JobService, so
// a test can build an ApiRouter on that same service and compare the two answers.
class InProcess : public ::testing::Test {
 protected:
  InProcess()
      : api_([this]() -> render::Result<std::unique_ptr<JobService>> {
          ++starts_;
          auto made = JobService::start({}, render::testing::fake_stages());
          // service_ is set only when the start succeeded.
          if (made) service_ = made->get();
          return made;
        }) {}

  // Strips the origin to give answer() its path, which assumes every URL here begins with that
  // origin.
  platform::SchemeResponse ask(const platform::SchemeRequest& r) {
    const std::string path = r.url.substr(std::string("morlix://localhost").size());
    return api_.answer(r, path);
  }

  int starts_ = 0;
  JobService* service_ = nullptr;
  // Members are initialised in declaration order, so starts_ and service_ are ready before api_
  // takes the lambda that writes them.
  InProcessApi api_;
};

TEST_F(InProcess, AnswersLikeTheRouter) {
  // The cases cover known and unknown ids, an unknown route, a wrong method, and POST bodies that
  // are not valid forms, so error answers are compared as well.
  const platform::SchemeRequest cases[] = {
      request("GET", "/api/jobs/0123456789abcdef"),
      request("GET", "/api/jobs/0123456789abcdef/download"),
      request("GET", "/api/jobs"),
      request("DELETE", "/api/jobs/abc"),
      request("GET", "/api/nothing"),
      request("POST", "/api/jobs", {}, "no form"),
      request("POST", "/api/jobs", {{"Content-Type", "text/plain"}}, "no form"),
      request("POST", "/api/jobs", {{"Content-Type", render::testing::form_content_type()}},
              "--broken"),
  };
  for (const auto& r : cases) {
    const auto got = ask(r);
    // ask() runs first so that the service has been started and service_ is set before the router
    // is built.
    ASSERT_NE(service_, nullptr);
    ApiRouter router(*service_);
    const std::string body = as_text(r.body);
    ApiRequest direct{r.method, r.url.substr(std::string("morlix://localhost").size()), r.headers,
                      body};
    const auto want = router.handle(direct);
    EXPECT_EQ(got.status, want.status) << r.method << " " << r.url;
    EXPECT_EQ(as_text(got.body), want.body()) << r.url;
    EXPECT_EQ(header(got, "Content-Type"), want.content_type) << r.url;
    EXPECT_EQ(header(got, "X-Content-Type-Options"), "nosniff");
    for (const auto& [key, value] : want.headers) EXPECT_EQ(header(got, key), value) << key;
    // Every case here ends in an error answer whose JSON carries a "detail" field.
    EXPECT_TRUE(nlohmann::json::parse(as_text(got.body)).contains("detail")) << r.url;
  }
  EXPECT_EQ(starts_, 1);  // started once, on the first request
}

// The desktop road takes the job's language as the HTTP front does.
TEST_F(InProcess, TakesAKnownLanguageAndRefusesAnyOther) {
  const std::string photo =
      as_text(render::testing::encode_png(render::testing::test_picture(64, 64)));
  // "EN" and "" check that the match is case-sensitive and that an empty value is refused; only
  // the lowercase tr, en and fr are accepted.
  for (const std::string lang : {"tr", "en", "fr", "de", "EN", ""}) {
    auto form = render::testing::studio_form(photo);
    form.push_back({"lang", lang, std::nullopt, ""});
    const auto got =
        ask(request("POST", "/api/jobs", {{"Content-Type", render::testing::form_content_type()}},
                    render::testing::form_body(form)));
    const bool known = lang == "tr" || lang == "en" || lang == "fr";
    EXPECT_EQ(got.status, known ? 202 : 400) << "lang '" << lang << "': " << as_text(got.body);
    if (!known) {
      EXPECT_FALSE(
          nlohmann::json::parse(as_text(got.body)).at("detail").get<std::string>().empty());
    }
  }
}

TEST_F(InProcess, RendersAJobAndServesItsVideoWithRanges) {
  const std::string photo =
      as_text(render::testing::encode_png(render::testing::test_picture(64, 64)));
  const auto submitted =
      ask(request("POST", "/api/jobs", {{"Content-Type", render::testing::form_content_type()}},
                  render::testing::form_body(render::testing::studio_form(photo))));
  ASSERT_EQ(submitted.status, 202) << as_text(submitted.body);
  const std::string id = nlohmann::json::parse(as_text(submitted.body)).at("job_id");
  EXPECT_EQ(header(submitted, "Location"), "/api/jobs/" + id);

  std::string status;
  // Polls every 20 ms until the job reaches a final status, with no time limit of its own.
  while (status != "COMPLETED" && status != "FAILED") {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto polled = ask(request("GET", "/api/jobs/" + id));
    ASSERT_EQ(polled.status, 200);
    status = nlohmann::json::parse(as_text(polled.body)).at("status");
  }
  ASSERT_EQ(status, "COMPLETED");

  const auto whole = ask(request("GET", "/api/jobs/" + id + "/download"));
  ASSERT_EQ(whole.status, 200);
  EXPECT_EQ(header(whole, "Content-Type"), "video/mp4");
  EXPECT_EQ(header(whole, "Content-Length"), std::to_string(whole.body.size()));
  ASSERT_GT(whole.body.size(), 8u);

  // The range is inclusive, so bytes=2-5 covers the four bytes at indices 2 through 5, which is
  // why the expected slice ends at begin() + 6.
  const auto part = ask(request("GET", "/api/jobs/" + id + "/download", {{"Range", "bytes=2-5"}}));
  EXPECT_EQ(part.status, 206);
  EXPECT_EQ(header(part, "Content-Range"), "bytes 2-5/" + std::to_string(whole.body.size()));
  EXPECT_EQ(part.body, std::vector<std::uint8_t>(whole.body.begin() + 2, whole.body.begin() + 6));

  // HEAD reports the same length as GET but sends no body.
  const auto head = ask(request("HEAD", "/api/jobs/" + id + "/download"));
  EXPECT_EQ(head.status, 200);
  EXPECT_TRUE(head.body.empty());
  EXPECT_EQ(header(head, "Content-Length"), std::to_string(whole.body.size()));

  // A start offset past the end of the video gives 416.
  const auto outside =
      ask(request("GET", "/api/jobs/" + id + "/download", {{"Range", "bytes=999999999-"}}));
  EXPECT_EQ(outside.status, 416);
}

// The desktop road takes the same video formats as the HTTP service and refuses the rest.
TEST_F(InProcess, AcceptsTheVideoFormatsAndRefusesOthers) {
  const std::string photo =
      as_text(render::testing::encode_png(render::testing::test_picture(64, 64)));
  auto submit = [&](const std::string& format) {
    auto fields = render::testing::studio_form(photo);
    fields.push_back({"format", format, std::nullopt, ""});
    return ask(request("POST", "/api/jobs",
                       {{"Content-Type", render::testing::form_content_type()}},
                       render::testing::form_body(fields)));
  };
  for (const std::string format : {"landscape", "portrait", "square"}) {
    const auto submitted = submit(format);
    ASSERT_EQ(submitted.status, 202) << format << ": " << as_text(submitted.body);
    const std::string id = nlohmann::json::parse(as_text(submitted.body)).at("job_id");
    std::string status;
    while (status != "COMPLETED" && status != "FAILED") {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      status =
          nlohmann::json::parse(as_text(ask(request("GET", "/api/jobs/" + id)).body)).at("status");
    }
    EXPECT_EQ(status, "COMPLETED") << format;
  }
  // Format names are matched case-sensitively, and each refusal carries the code choice_invalid.
  for (const std::string format : {"wide", "SQUARE", ""}) {
    const auto refused = submit(format);
    EXPECT_EQ(refused.status, 400) << format;
    const auto body = nlohmann::json::parse(as_text(refused.body));
    EXPECT_EQ(body.value("code", ""), "choice_invalid") << format;
    EXPECT_FALSE(body.value("detail", "").empty()) << format;
  }
}

// The first start fails and the second succeeds, which shows that a failed start is not kept and
// is tried again.
TEST(InProcessStart, ReportsAFailedStartAndTriesAgain) {
  int starts = 0;
  InProcessApi api([&starts]() -> render::Result<std::unique_ptr<JobService>> {
    if (++starts == 1)
      return render::fail(render::ErrorCode::engine_unavailable,
                          "The cut-out model is missing at '/x'.");
    return JobService::start({}, render::testing::fake_stages());
  });
  // The failed start is answered as 500 whose JSON holds the error's message and code.
  const auto failed = api.answer(request("POST", "/api/jobs"), "/api/jobs");
  EXPECT_EQ(failed.status, 500);
  EXPECT_EQ(header(failed, "Content-Type"), "application/json");
  EXPECT_EQ(nlohmann::json::parse(as_text(failed.body)),
            nlohmann::json({{"detail", "The cut-out model is missing at '/x'."},
                            {"code", "engine_unavailable"}}));

  // The next request starts the service again, and the 404 comes from the now-running router
  // because "feed" is not a known job.
  const auto later = api.answer(request("GET", "/api/jobs/feed"), "/api/jobs/feed");
  EXPECT_EQ(starts, 2);
  EXPECT_EQ(later.status, 404);
}

// The engine light's check must not load the model; once a start was tried, it tells the truth.
TEST(InProcessStart, AnswersHealthWithoutStartingAndThenWithTheStartsOutcome) {
  int starts = 0;
  InProcessApi api([&starts]() -> render::Result<std::unique_ptr<JobService>> {
    if (++starts == 1)
      return render::fail(render::ErrorCode::engine_unavailable,
                          "The cut-out model is missing at '/x'.");
    return JobService::start({}, render::testing::fake_stages());
  });
  // A health check before any start answers 200 without calling the start function.
  const auto idle = api.answer(request("GET", "/api/health"), "/api/health");
  EXPECT_EQ(idle.status, 200);
  EXPECT_EQ(starts, 0);

  EXPECT_EQ(api.answer(request("POST", "/api/jobs"), "/api/jobs").status, 500);
  EXPECT_EQ(starts, 1);
  // After a failed start, a health check tries the start again (starts becomes 2) and reports "ok"
  // once it succeeds.
  const auto started = api.answer(request("GET", "/api/health"), "/api/health");
  EXPECT_EQ(starts, 2);
  EXPECT_EQ(started.status, 200);
  EXPECT_EQ(nlohmann::json::parse(as_text(started.body))["status"], "ok");
}

// Whatever stopped the start, the studio is told the engine is unavailable, with the reason.
TEST(InProcessStart, ReportsAFailedStartToTheHealthCheckWithItsReason) {
  InProcessApi api([]() -> render::Result<std::unique_ptr<JobService>> {
    return render::fail(render::ErrorCode::internal, "The cut-out model is missing at '/x'.");
  });
  EXPECT_EQ(api.answer(request("POST", "/api/jobs"), "/api/jobs").status, 500);
  const auto health = api.answer(request("GET", "/api/health"), "/api/health");
  EXPECT_EQ(health.status, 500);
  const auto body = nlohmann::json::parse(as_text(health.body));
  EXPECT_EQ(body["detail"], "The cut-out model is missing at '/x'.");
  // The health answer says engine_unavailable even though the start failed with
  // ErrorCode::internal.
  EXPECT_EQ(body["code"], "engine_unavailable");
}

}  // namespace
}  // namespace morlix::shell
