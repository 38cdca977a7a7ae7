/*
 * Drives ApiRouter end to end over a JobService built on fake stages. Each test builds ApiRequest
 * values, hands them to handle, and checks the status, JSON body and headers of the answer.
 * RouterTest::start must run first, because post and get use the router it creates; submit_ok and
 * wait_finished then submit a picture and poll its status path. A Gate holds the one worker
 * mid-job when a test needs the queue or a running job in a known state, and an injected clock
 * drives result expiry.
 */
#include "morlix/render/core/api_router.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <thread>

#include "fake_stages.hpp"
#include "form_body.hpp"
#include "morlix/render/core/event_log.hpp"
#include "morlix/render/core/job_id.hpp"

namespace morlix::render::core {
namespace {

using namespace morlix::render::testing;
using nlohmann::json;

class RouterTest : public ::testing::Test {
 protected:
  void SetUp() override { set_log_sink({}); }
  // ASSERT_TRUE only returns from this void helper on a failed start, leaving service and router
  // null, so a test that goes on would crash in post or get.
  void start(JobServiceOptions options = {}, FakeSetup setup = {}) {
    auto made = JobService::start(std::move(options), fake_stages(std::move(setup)));
    ASSERT_TRUE(made) << made.error().detail;
    service = std::move(*made);
    router = std::make_unique<ApiRouter>(*service);
  }
  // An empty content_type sends no content-type header at all, which the limit table uses to test
  // a form sent without one.
  ApiResponse post(const std::string& body, std::string content_type = form_content_type()) {
    ApiRequest request{"POST", "/api/jobs", {}, body};
    if (!content_type.empty()) request.headers.emplace_back("content-type", content_type);
    return router->handle(request);
  }
  // Sends any method with an empty body; tests pass HEAD, POST, PUT and DELETE through the third
  // argument.
  ApiResponse get(const std::string& path,
                  std::vector<std::pair<std::string, std::string>> headers = {},
                  std::string method = "GET") {
    return router->handle(ApiRequest{std::move(method), path, std::move(headers), {}});
  }
  // Submits a 64 by 64 picture with a subject through the studio form. If the answer is not 202,
  // the failure is recorded and the at call throws when the body has no job_id.
  std::string submit_ok() {
    const auto answer = post(form_body(studio_form(as_text(encode_png(test_picture(64, 64))))));
    EXPECT_EQ(answer.status, 202) << answer.text;
    return json::parse(answer.text).at("job_id").get<std::string>();
  }
  // Polls the status path every millisecond until the job is COMPLETED or FAILED. There is no time
  // limit, so a job that never ends hangs the test.
  json wait_finished(const std::string& id) {
    while (true) {
      const auto answer = get("/api/jobs/" + id);
      EXPECT_EQ(answer.status, 200);
      json job = json::parse(answer.text);
      if (job["status"] == "COMPLETED" || job["status"] == "FAILED") return job;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  // Declared before router, so members are destroyed router first, then the service it was built
  // from.
  std::unique_ptr<JobService> service;
  std::unique_ptr<ApiRouter> router;
};

// Every failure answer carries a detail for people and a stable code for programs.
void expect_detail(const ApiResponse& answer, int status, const std::string& label,
                   std::string_view code = {}) {
  EXPECT_EQ(answer.status, status) << label << ": " << answer.text;
  EXPECT_EQ(answer.content_type, "application/json") << label;
  // Parsing with exceptions off turns a non-JSON body into a discarded value, so the is_object
  // check fails the case instead of throwing.
  const json body = json::parse(answer.text, nullptr, false);
  ASSERT_TRUE(body.is_object()) << label;
  ASSERT_TRUE(body.contains("detail") && body["detail"].is_string()) << label;
  EXPECT_FALSE(body["detail"].get<std::string>().empty()) << label;
  ASSERT_TRUE(body.contains("code") && body["code"].is_string()) << label << ": " << answer.text;
  // An empty code argument only checks that some string code is present.
  if (!code.empty()) {
    EXPECT_EQ(body["code"], code) << label;
  }
}

// One submit in the limit table: status 202 means it must be accepted with a job id, and an empty
// code lets any code string pass.
struct LimitCase {
  std::string label;
  std::string body;
  std::string content_type;
  int status;
  std::string_view code = {};
};

std::string png_text(int w = 64, int h = 64) { return as_text(encode_png(test_picture(w, h))); }

std::vector<LimitCase> limit_cases() {
  // A PNG starts with an 8 byte signature, then the IHDR chunk's 4 byte length and 4 byte type, so
  // bytes 16 to 19 hold the big-endian width: 0x000032C8 is 50 times 256 plus 200, or 13000.
  std::string oversized_header = png_text();
  // Rewrite IHDR's width to 13000 pixels: the header check must refuse it before decoding.
  oversized_header[16] = 0, oversized_header[17] = 0, oversized_header[18] = 0x32,
  oversized_header[19] = static_cast<char>(0xC8);
  // One byte over kMaxPhotoBytes, so it must be refused with 413 and photo_too_large rather than
  // probed.
  const std::string big(kMaxPhotoBytes + 1, 'x');
  // A file field must carry a filename: the same bytes without one count as text and are refused,
  // as are two file fields.
  return {
      {"accepted", form_body(studio_form(png_text())), form_content_type(), 202},
      {"blank name accepted", form_body(studio_form(png_text(), "   ")), form_content_type(), 202},
      {"empty name accepted", form_body(studio_form(png_text(), "")), form_content_type(), 202},
      {"photo only, defaults for the rest", form_body({{"file", png_text(), "a.png", ""}}),
       form_content_type(), 202},
      {"no content type", form_body(studio_form(png_text())), "", 400, error_code::request_invalid},
      {"json instead of a form", "{}", "application/json", 400, error_code::request_invalid},
      {"broken form", "--nothing", form_content_type(), 400, error_code::request_invalid},
      {"no file field", form_body({{"name", "ALEX", std::nullopt, ""}}), form_content_type(), 400,
       error_code::request_invalid},
      {"file sent as text", form_body({{"file", png_text(), std::nullopt, ""}}),
       form_content_type(), 400, error_code::request_invalid},
      {"two files",
       form_body({{"file", png_text(), "a.png", ""}, {"file", png_text(), "b.png", ""}}),
       form_content_type(), 400, error_code::request_invalid},
      {"empty file", form_body(studio_form("")), form_content_type(), 400,
       error_code::request_invalid},
      {"not an image", form_body(studio_form("GIF89a not for us")), form_content_type(), 400,
       error_code::photo_unreadable},
      {"damaged PNG header", form_body(studio_form(png_text().substr(0, 20))), form_content_type(),
       400, error_code::photo_unreadable},
      {"picture too large by header", form_body(studio_form(oversized_header)), form_content_type(),
       400, error_code::photo_too_many_pixels},
      {"photo over 15 MB", form_body(studio_form(big)), form_content_type(), 413,
       error_code::photo_too_large},
      {"unknown theme", form_body(studio_form(png_text(), "ALEX", "sepia")), form_content_type(),
       400, error_code::choice_invalid},
      {"unknown font style", form_body(studio_form(png_text(), "ALEX", "classic", "comic")),
       form_content_type(), 400, error_code::choice_invalid},
      {"name of 61 characters", form_body(studio_form(png_text(), std::string(61, 'A'))),
       form_content_type(), 400, error_code::name_invalid},
      {"name with a control character", form_body(studio_form(png_text(), "AL\x01")),
       form_content_type(), 400, error_code::name_invalid},
  };
}

TEST_F(RouterTest, AnswersEveryLimitWithAStatusAndADetail) {
  JobServiceOptions options;
  // Raised so the accepted cases in the table, which stay queued or running, are not refused as
  // queue_full.
  options.queue_capacity = 64;
  start(options);
  for (const auto& c : limit_cases()) {
    const auto answer = post(c.body, c.content_type);
    if (c.status == 202) {
      EXPECT_EQ(answer.status, 202) << c.label << ": " << answer.text;
      const json body = json::parse(answer.text);
      EXPECT_TRUE(looks_like_job_id(body.at("job_id").get<std::string>())) << c.label;
    } else {
      expect_detail(answer, c.status, c.label, c.code);
    }
  }
}

TEST_F(RouterTest, RefusesABodyLargerThanTheLimitUnread) {
  start();
  // The body is one byte over kMaxRequestBytes and is not even a form, yet it still gets 413
  // photo_too_large, so its size is judged before any parsing.
  expect_detail(post(std::string(kMaxRequestBytes + 1, '-')), 413, "oversized body",
                error_code::photo_too_large);
}

TEST_F(RouterTest, RunsAJobToItsVideo) {
  FakeSetup setup;
  // FakeEncoder writes the 4 bytes of MP4:, one byte per frame, then the padding. Four frames and
  // 1000 padding bytes give the 1008 checked below, and with seed 0 the frame bytes are 0, 1, 2,
  // 3.
  setup.frames = 4;
  setup.video_padding = 1000;
  start({}, setup);
  const std::string id = submit_ok();
  const json job = wait_finished(id);
  EXPECT_EQ(job["status"], "COMPLETED");
  EXPECT_EQ(job["progress"], 100);
  EXPECT_TRUE(job["message"].is_string());
  EXPECT_TRUE(job["error"].is_null());
  EXPECT_FALSE(job.contains("code"));

  const auto whole = get("/api/jobs/" + id + "/download");
  ASSERT_EQ(whole.status, 200);
  EXPECT_EQ(whole.content_type, "video/mp4");
  EXPECT_EQ(whole.header("Accept-Ranges"), "bytes");
  EXPECT_EQ(whole.header("Content-Length"), "1008");
  EXPECT_EQ(whole.body().substr(0, 8), std::string_view("MP4:\x00\x01\x02\x03", 8));

  // Bytes 2 to 5 inclusive are the '4', the ':' and the first two frame bytes, 0 and 1, hence a
  // length of 4.
  const auto part = get("/api/jobs/" + id + "/download", {{"range", "bytes=2-5"}});
  EXPECT_EQ(part.status, 206);
  EXPECT_EQ(part.header("Content-Range"), "bytes 2-5/1008");
  EXPECT_EQ(part.header("Content-Length"), "4");
  EXPECT_EQ(part.body(), std::string_view("4:\x00\x01", 4));

  // The header name is capitalised here and lower case above, so names must match without regard
  // to case. A start past the end gets 416, with the size in Content-Range.
  const auto beyond = get("/api/jobs/" + id + "/download", {{"Range", "bytes=5000-"}});
  expect_detail(beyond, 416, "range beyond the end", error_code::request_invalid);
  EXPECT_EQ(beyond.header("Content-Range"), "bytes */1008");

  // HEAD reports the full Content-Length but sends no body.
  const auto head = get("/api/jobs/" + id + "/download", {}, "HEAD");
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.header("Content-Length"), "1008");
  EXPECT_TRUE(head.body().empty());
}

TEST_F(RouterTest, ReportsAFailedJobWithItsReason) {
  start();
  // An all-white picture leaves FakeCutout with an empty mask, so the job fails with no_subject,
  // and the download refusal repeats that code.
  const auto answer =
      post(form_body(studio_form(as_text(encode_png(test_picture(32, 32, false))))));
  ASSERT_EQ(answer.status, 202);
  const std::string id = json::parse(answer.text)["job_id"];
  const json job = wait_finished(id);
  EXPECT_EQ(job["status"], "FAILED");
  EXPECT_EQ(job["error"], "No subject found in the photo.");
  EXPECT_EQ(job["code"], error_code::no_subject);
  expect_detail(get("/api/jobs/" + id + "/download"), 409, "download of a failed job",
                error_code::no_subject);
}

TEST_F(RouterTest, AnswersItsHealthOnceTheServiceIsThere) {
  start();
  const auto health = get("/api/health");
  EXPECT_EQ(health.status, 200);
  EXPECT_EQ(json::parse(health.text)["status"], "ok");
  // The known path answers 405 for a method it does not take, not 404.
  expect_detail(get("/api/health", {}, "POST"), 405, "health by POST", error_code::request_invalid);
}

TEST_F(RouterTest, AnswersUnknownPathsAndMethods) {
  start();
  struct Case {
    std::string method, path;
    int status;
    std::string_view code;
  };
  // Thirty-two hex digits, the form of a job id, but no job has it, so these paths get 404 from
  // the lookup.
  constexpr std::string_view unknown_id = "/api/jobs/0123456789abcdef0123456789abcdef";
  // A malformed id or a path-escaping one gets 404 like an unknown id. A known path with the wrong
  // method gets 405: /api/jobs takes no GET or PUT, a job's download refuses DELETE, and a job
  // path refuses PUT.
  for (const auto& c : std::vector<Case>{
           {"GET", std::string(unknown_id), 404, error_code::not_found},
           {"GET", std::string(unknown_id) + "/download", 404, error_code::not_found},
           {"GET", "/api/jobs/not-an-id", 404, error_code::not_found},
           {"GET", "/api/jobs/../../etc/passwd", 404, error_code::not_found},
           {"GET", "/api/elsewhere", 404, error_code::not_found},
           {"GET", "/api/jobs", 405, error_code::request_invalid},
           {"DELETE", std::string(unknown_id), 404, error_code::not_found},
           {"DELETE", "/api/jobs/not-an-id", 404, error_code::not_found},
           {"DELETE", std::string(unknown_id) + "/download", 405, error_code::request_invalid},
           {"PUT", std::string(unknown_id), 405, error_code::request_invalid},
           {"PUT", "/api/jobs", 405, error_code::request_invalid}}) {
    expect_detail(get(c.path, {}, c.method), c.status, c.method + " " + c.path, c.code);
  }
}

TEST_F(RouterTest, RefusesWithRetryAfterWhenTheQueueIsFull) {
  // With one worker, one queue place and a closed gate, the first job holds the worker at its cut
  // and the second fills the queue, so the third must be refused.
  auto gate = std::make_shared<Gate>();
  JobServiceOptions options;
  options.workers = 1;
  options.queue_capacity = 1;
  options.retry_after_seconds = 7;
  FakeSetup setup;
  setup.gate = gate;
  start(options, setup);
  const std::string running = submit_ok();
  // Wait until the worker has taken the first job, so the queue is empty again.
  while (json::parse(get("/api/jobs/" + running).text)["status"] == "QUEUED")
    std::this_thread::yield();
  const std::string waiting = submit_ok();
  const auto refused = post(form_body(studio_form(png_text())));
  expect_detail(refused, 503, "full queue", error_code::queue_full);
  // Carries options.retry_after_seconds.
  EXPECT_EQ(refused.header("Retry-After"), "7");
  expect_detail(get("/api/jobs/" + running + "/download"), 409, "download before the end",
                error_code::not_ready);
  gate->open();
  EXPECT_EQ(wait_finished(running)["status"], "COMPLETED");
  EXPECT_EQ(wait_finished(waiting)["status"], "COMPLETED");
  // Both held jobs complete once the gate opens, so the completed count in the metrics reaches 2.
  EXPECT_NE(service->metrics_text().find("morlix_jobs{status=\"COMPLETED\"} 2"), std::string::npos)
      << service->metrics_text();
}

// The studio words every status in its own language from the status key; the line beside it is
// for other API clients, one plain English line whatever the job's language.
TEST_F(RouterTest, ReportsTheSameStatusLinesWhateverTheJobsLanguage) {
  // The running job holds the only worker behind the closed gate, so every job submitted next is
  // read while still QUEUED; the default queue capacity must have room for all four.
  auto gate = std::make_shared<Gate>();
  JobServiceOptions options;
  options.workers = 1;
  FakeSetup setup;
  setup.gate = gate;
  start(options, setup);
  const std::string running = submit_ok();
  struct Case {
    std::optional<std::string> lang;
    std::string queued;
    std::string completed;
  };
  const std::vector<Case> cases = {
      {std::nullopt, "Waiting for a free renderer...", "Your video is ready!"},
      {"en", "Waiting for a free renderer...", "Your video is ready!"},
      {"tr", "Waiting for a free renderer...", "Your video is ready!"},
      {"fr", "Waiting for a free renderer...", "Your video is ready!"},
  };
  std::vector<std::string> ids;
  for (const Case& c : cases) {
    auto fields = studio_form(png_text());
    // The first case sends no lang field at all.
    if (c.lang) fields.push_back({"lang", *c.lang, std::nullopt, ""});
    const auto answer = post(form_body(fields));
    ASSERT_EQ(answer.status, 202) << answer.text;
    ids.push_back(json::parse(answer.text).at("job_id").get<std::string>());
    const json queued = json::parse(get("/api/jobs/" + ids.back()).text);
    EXPECT_EQ(queued["status"], "QUEUED") << c.lang.value_or("absent");
    EXPECT_EQ(queued["message"], c.queued) << c.lang.value_or("absent");
  }
  gate->open();
  wait_finished(running);
  // Each held job then completes in turn, and its final line is the same in every language.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const json done = wait_finished(ids[i]);
    EXPECT_EQ(done["status"], "COMPLETED");
    EXPECT_EQ(done["message"], cases[i].completed) << cases[i].lang.value_or("absent");
  }
}

// Parses the body whatever the status, so a non-JSON answer throws here.
json delete_job(ApiRouter& router, const std::string& id, int expected_status) {
  const auto answer = router.handle(ApiRequest{"DELETE", "/api/jobs/" + id, {}, {}});
  EXPECT_EQ(answer.status, expected_status) << answer.text;
  return json::parse(answer.text);
}

void expect_cancelled(const json& job) {
  EXPECT_EQ(job["status"], "FAILED");
  EXPECT_EQ(job["code"], error_code::cancelled);
  EXPECT_TRUE(job["error"].is_string());
}

// A cancel answers at once with the job failed as cancelled; the running job stops at its next
// check and frees the only worker, a queued one gives its place back.
TEST_F(RouterTest, CancelsRunningAndQueuedJobsAndFreesTheirPlaces) {
  // The running job is held at its cut, so cancelling it answers at once while its worker is still
  // waiting at the gate.
  auto gate = std::make_shared<Gate>();
  JobServiceOptions options;
  options.workers = 1;
  options.queue_capacity = 1;
  FakeSetup setup;
  setup.gate = gate;
  setup.frames = 8;
  start(options, setup);
  const std::string running = submit_ok();
  while (json::parse(get("/api/jobs/" + running).text)["status"] == "QUEUED")
    std::this_thread::yield();
  const std::string queued = submit_ok();
  expect_detail(post(form_body(studio_form(png_text()))), 503, "full queue",
                error_code::queue_full);

  // Cancelling the queued job gives its place back, which is why the next submit is accepted while
  // the queue was full.
  expect_cancelled(delete_job(*router, queued, 200));
  const std::string next = submit_ok();  // the cancelled job's place in the queue
  expect_cancelled(delete_job(*router, running, 200));
  expect_cancelled(json::parse(get("/api/jobs/" + running).text));
  expect_cancelled(delete_job(*router, running, 200));  // once more: still cancelled, no error
  expect_detail(get("/api/jobs/" + running + "/download"), 409, "download of a cancelled job",
                error_code::cancelled);

  // Opening the gate releases the worker held in the cancelled job, and next then runs on it to
  // completion.
  gate->open();
  EXPECT_EQ(wait_finished(next)["status"], "COMPLETED");
  expect_cancelled(json::parse(get("/api/jobs/" + running).text));
  expect_cancelled(json::parse(get("/api/jobs/" + queued).text));
  // Cancelling a job that has completed is refused with 409 already_finished, and its video stays
  // downloadable.
  expect_detail(router->handle(ApiRequest{"DELETE", "/api/jobs/" + next, {}, {}}), 409,
                "cancel of a finished job", error_code::already_finished);
  EXPECT_EQ(get("/api/jobs/" + next + "/download").status, 200);
  const std::string metrics = service->metrics_text();
  // Both cancelled jobs count as FAILED.
  EXPECT_NE(metrics.find("morlix_jobs{status=\"FAILED\"} 2"), std::string::npos) << metrics;
  // Only the job that finished made a silhouette: the cancelled one stopped right after its cut.
  EXPECT_NE(metrics.find("morlix_stage_duration_seconds_count{stage=\"silhouette\"} 1"),
            std::string::npos)
      << metrics;
}

TEST_F(RouterTest, ForgetsFinishedJobsAfterTheirTimeToLive) {
  // The injected clock reads this shared counter, so the test moves time by storing a new count.
  // The counter stays at 0 while the job runs, so the job finishes at time 0.
  auto now = std::make_shared<std::atomic<Clock::rep>>(0);
  JobServiceOptions options;
  options.result_ttl = std::chrono::seconds(60);
  options.clock = [now] { return Clock::time_point(Clock::duration(now->load())); };
  start(options);
  const std::string id = submit_ok();
  ASSERT_EQ(wait_finished(id)["status"], "COMPLETED");
  // 59 seconds is inside the 60 second time to live, so the video is still served. At 61 seconds
  // both the status and the download are gone with 404.
  now->store(std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(59)).count());
  EXPECT_EQ(get("/api/jobs/" + id + "/download").status, 200);
  now->store(std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(61)).count());
  expect_detail(get("/api/jobs/" + id), 404, "expired status", error_code::not_found);
  expect_detail(get("/api/jobs/" + id + "/download"), 404, "expired download",
                error_code::not_found);
}

TEST(JobId, IsHexOf128BitsAndNeverRepeats) {
  std::set<std::string> seen;
  // A thousand fresh ids, each of the job-id form; insert returning false would mean a repeat.
  for (int i = 0; i < 1000; ++i) {
    const std::string id = new_job_id();
    EXPECT_TRUE(looks_like_job_id(id)) << id;
    EXPECT_TRUE(seen.insert(id).second);
  }
}

}  // namespace
}  // namespace morlix::render::core
