/*
 * Exercises the render service's HTTP API end to end against a TestServer whose pipeline stages
 * are fakes, so jobs finish quickly and produce bytes the tests can predict. The helpers at the
 * top build multipart uploads, submit a job, poll it until it reaches COMPLETED or FAILED, and
 * check that an error answer is a JSON object with a non-empty detail. Each test starts its own
 * server, with JobServiceOptions and HttpOptions set for its case: queue size, an injected clock,
 * timeouts or a separate metrics listener. The fixture clears the log sink before each test. Two
 * tests use raw sockets to act as slow clients, which the HTTP client library would not do.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "fake_stages.hpp"
#include "form_body.hpp"
#include "http_test_server.hpp"
#include "morlix/render/core/event_log.hpp"
#include "morlix/render/core/job_request.hpp"

namespace morlix::render::testing {
namespace {

using nlohmann::json;

// Checks the error contract shared by refusals: the expected status, a Content-Type of exactly
// application/json, and a JSON object whose detail is a non-empty string. Parsing with exceptions
// disabled turns a non-JSON body into a discarded value, so it fails the is_object check instead
// of throwing. The ASSERTs here return only from this helper, not from the calling test, and label
// identifies the failing case in loops.
void expect_detail(const httplib::Result& res, int status, const std::string& label) {
  ASSERT_TRUE(res) << label << ": no answer (" << httplib::to_string(res.error()) << ")";
  EXPECT_EQ(res->status, status) << label << ": " << res->body;
  EXPECT_EQ(res->get_header_value("Content-Type"), "application/json") << label;
  const json body = json::parse(res->body, nullptr, false);
  ASSERT_TRUE(body.is_object()) << label << ": " << res->body;
  ASSERT_TRUE(body.contains("detail") && body["detail"].is_string()) << label;
  EXPECT_FALSE(body["detail"].get<std::string>().empty()) << label;
}

// Returns a small valid PNG as raw bytes in a string, ready to be a form's file field; tests
// change its size or patch its header to hit image limits.
std::string png_text(int w = 64, int h = 64) { return as_text(encode_png(test_picture(w, h))); }

httplib::Result post_form(httplib::Client& client, const std::vector<FormField>& fields) {
  // Sends the fields as a multipart form with the matching boundary content type, which is how
  // every job submission reaches the server.
  return client.Post("/api/jobs", form_body(fields), form_content_type().c_str());
}

// Submits the default studio form and returns the job_id from the 202 answer. The checks use
// EXPECT, so a refusal is reported and the body is still parsed.
std::string submit(httplib::Client& client) {
  const auto res = post_form(client, studio_form(png_text()));
  EXPECT_TRUE(res);
  EXPECT_EQ(res->status, 202) << res->body;
  return json::parse(res->body).at("job_id").get<std::string>();
}

// Polls the job every 2 ms and returns the first snapshot whose status is COMPLETED or FAILED.
// When seen is given, each snapshot along the way is appended to it, including the final one.
json poll_until_finished(httplib::Client& client, const std::string& id,
                         std::vector<json>* seen = nullptr) {
  while (true) {
    const auto res = client.Get(("/api/jobs/" + id).c_str());
    EXPECT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    json job = json::parse(res->body);
    if (seen != nullptr) seen->push_back(job);
    if (job["status"] == "COMPLETED" || job["status"] == "FAILED") return job;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

class HttpContract : public ::testing::Test {
 protected:
  // An empty sink restores default logging, so a capturing sink installed by one test cannot
  // receive lines from the next.
  void SetUp() override { core::set_log_sink({}); }
};

// One finished job serves the full download, byte ranges, a suffix range, an unsatisfiable range
// and HEAD, all checked against the same known length.
TEST_F(HttpContract, SubmitPollAndDownloadWithRanges) {
  FakeSetup setup;
  setup.frames = 5;
  // Padding makes the file large enough that ranges and a 200000 start differ clearly from the
  // whole body.
  setup.video_padding = 100000;
  TestServer server({}, fake_stages(setup));
  auto client = server.client();
  const std::string id = submit(client);
  // Job ids are 32 characters long; UnknownJobsAnswer404 uses a well-formed 32-character id that
  // no job has.
  EXPECT_EQ(id.size(), 32u);
  const json job = poll_until_finished(client, id);
  ASSERT_EQ(job["status"], "COMPLETED");
  EXPECT_EQ(job["progress"], 100);

  const auto whole = client.Get(("/api/jobs/" + id + "/download").c_str());
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->status, 200);
  EXPECT_EQ(whole->get_header_value("Content-Type"), "video/mp4");
  EXPECT_EQ(whole->get_header_value("Accept-Ranges"), "bytes");
  // The test expects 9 leading bytes ("MP4:" and one byte for each of the 5 frames) plus 100000
  // bytes of padding, so 9 + 100000 = 100009.
  EXPECT_EQ(whole->get_header_value("Content-Length"), "100009");
  ASSERT_EQ(whole->body.size(), 100009u);
  EXPECT_EQ(whole->body.substr(0, 9), std::string("MP4:\x00\x01\x02\x03\x04", 9));

  // Ranges are inclusive: bytes=3-6 is offsets 3, 4, 5 and 6, which are ':', 0x00, 0x01 and 0x02,
  // so 4 bytes come back with a Content-Range of 3-6 over the full size.
  const auto part = client.Get(("/api/jobs/" + id + "/download").c_str(), {{"Range", "bytes=3-6"}});
  ASSERT_TRUE(part);
  EXPECT_EQ(part->status, 206);
  EXPECT_EQ(part->get_header_value("Content-Range"), "bytes 3-6/100009");
  EXPECT_EQ(part->body, std::string(":\x00\x01\x02", 4));

  // A suffix range asks for the last 3 bytes, which fall in the 0xAB padding.
  const auto tail = client.Get(("/api/jobs/" + id + "/download").c_str(), {{"Range", "bytes=-3"}});
  ASSERT_TRUE(tail);
  EXPECT_EQ(tail->status, 206);
  EXPECT_EQ(tail->body, "\xAB\xAB\xAB");

  // A start at 200000 lies past the last offset, 100008, so the range cannot be satisfied and the
  // answer is 416 with a detail.
  expect_detail(client.Get(("/api/jobs/" + id + "/download").c_str(), {{"Range", "bytes=200000-"}}),
                416, "range past end");

  // HEAD reports the full length with no body, the same as a plain GET.
  const auto head = client.Head(("/api/jobs/" + id + "/download").c_str());
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
  EXPECT_EQ(head->get_header_value("Content-Length"), "100009");
}

// One refused upload: the raw body and content type to send, plus the status expected for it.
struct LimitCase {
  std::string label;
  std::string body;
  std::string content_type;
  int status;
};

TEST_F(HttpContract, EveryLimitHasItsStatusAndDetail) {
  core::JobServiceOptions options;
  // A capacity of 64 leaves room for the accepted submissions made below, so none of them gets a
  // 503 for a full queue.
  options.queue_capacity = 64;
  TestServer server(options, fake_stages());
  auto client = server.client();
  // Bytes 16 to 19 of a PNG are the big-endian IHDR width; writing 0x000032C8 sets it to 13,000 so
  // the image is refused for size.
  std::string wide_header = png_text();
  wide_header[16] = 0, wide_header[17] = 0, wide_header[18] = 0x32,
  wide_header[19] = static_cast<char>(0xC8);
  // The first case goes just past the photo limit. The second is 16 MiB of file data, which
  // exceeds the limit on the whole request body. Either way the answer must still be a 413 with a
  // detail.
  const std::vector<LimitCase> cases = {
      {"over 15 MB", form_body(studio_form(std::string(core::kMaxPhotoBytes + 100, 'x'))),
       form_content_type(), 413},
      {"body over the request limit", form_body(studio_form(std::string(16u * 1024u * 1024u, 'x'))),
       form_content_type(), 413},
      {"missing file", form_body({{"name", "ALEX", std::nullopt, ""}}), form_content_type(), 400},
      {"not an accepted image", form_body(studio_form("BM not a bitmap we take")),
       form_content_type(), 400},
      {"over 12,000 px a side", form_body(studio_form(wide_header)), form_content_type(), 400},
      {"not a form", "{\"file\": 1}", "application/json", 400},
      {"unknown theme", form_body(studio_form(png_text(), "ALEX", "retro")), form_content_type(),
       400},
      {"unknown font style", form_body(studio_form(png_text(), "ALEX", "classic", "serif")),
       form_content_type(), 400},
      {"name too long", form_body(studio_form(png_text(), std::string(61, 'Z'))),
       form_content_type(), 400},
      {"name with control character", form_body(studio_form(png_text(), "A\x1b[31mB")),
       form_content_type(), 400},
  };
  for (const auto& c : cases) {
    expect_detail(client.Post("/api/jobs", c.body, c.content_type.c_str()), c.status, c.label);
  }
  // An empty name, a blank name and a name with a non-ASCII letter are all accepted; only length
  // and control characters are refused above.
  for (const std::string name : {"", "   ", "ŞEYMA"}) {
    const auto res = post_form(client, studio_form(png_text(), name));
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 202) << "name '" << name << "': " << res->body;
  }
  // The job's language: tr, en or fr; anything else is refused with a detail.
  for (const std::string lang : {"tr", "en", "fr", "de", "EN", ""}) {
    auto form = studio_form(png_text());
    form.push_back({"lang", lang, std::nullopt, ""});
    // The match is exact and case-sensitive, so "EN" and an empty value are refused.
    const bool known = lang == "tr" || lang == "en" || lang == "fr";
    if (known) {
      const auto res = post_form(client, form);
      ASSERT_TRUE(res);
      EXPECT_EQ(res->status, 202) << "lang '" << lang << "': " << res->body;
    } else {
      expect_detail(client.Post("/api/jobs", form_body(form), form_content_type().c_str()), 400,
                    "lang '" + lang + "'");
    }
  }
}

// The three video formats render; anything else is refused before a job is made.
TEST_F(HttpContract, AcceptsTheVideoFormatsAndRefusesOthers) {
  TestServer server({}, fake_stages());
  auto client = server.client();
  for (const std::string format : {"landscape", "portrait", "square"}) {
    auto fields = studio_form(png_text());
    fields.push_back({"format", format, std::nullopt, ""});
    const auto res = post_form(client, fields);
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 202) << format << ": " << res->body;
    // Each accepted format must also render to completion, not just pass validation.
    const json job = poll_until_finished(client, json::parse(res->body).at("job_id"));
    EXPECT_EQ(job["status"], "COMPLETED") << format << ": " << job.dump();
  }
  // Checking is exact and case-sensitive. A refusal also carries the machine-readable code
  // choice_invalid next to the detail.
  for (const std::string format : {"wide", "Portrait", "", "1080x1920"}) {
    auto fields = studio_form(png_text());
    fields.push_back({"format", format, std::nullopt, ""});
    const auto res = post_form(client, fields);
    expect_detail(res, 400, "format '" + format + "'");
    EXPECT_EQ(json::parse(res->body).value("code", ""), "choice_invalid") << format;
  }
}

TEST_F(HttpContract, UnknownJobsAnswer404) {
  TestServer server({}, fake_stages());
  auto client = server.client();
  // Covers a well-formed but unknown id, the download of that id, an id of the wrong shape and a
  // route that does not exist. All must answer with the JSON 404, not a bare one.
  for (const std::string path :
       {"/api/jobs/ffffffffffffffffffffffffffffffff",
        "/api/jobs/ffffffffffffffffffffffffffffffff/download", "/api/jobs/123", "/api/nothing"}) {
    expect_detail(client.Get(path.c_str()), 404, path);
  }
}

TEST_F(HttpContract, AFullQueueAnswers503WithRetryAfter) {
  auto gate = std::make_shared<Gate>();
  core::JobServiceOptions options;
  // One worker and a queue of one: the gated first job holds the worker, the second fills the
  // queue, and the third must be refused.
  options.workers = 1;
  options.queue_capacity = 1;
  FakeSetup setup;
  setup.gate = gate;
  TestServer server(options, fake_stages(setup));
  auto client = server.client();
  const std::string first = submit(client);
  // Waits until the worker has taken the first job off the queue. Without this wait, the second
  // submission could meet a full queue and be refused instead of the third.
  while (json::parse(client.Get(("/api/jobs/" + first).c_str())->body)["status"] == "QUEUED")
    std::this_thread::yield();
  const std::string second = submit(client);
  const auto refused = post_form(client, studio_form(png_text()));
  expect_detail(refused, 503, "full queue");
  // A 503 must tell the client when to retry.
  EXPECT_FALSE(refused->get_header_value("Retry-After").empty());
  // Opening the gate lets the held job finish. Both accepted jobs must then complete, which shows
  // the refusal did not disturb them.
  gate->open();
  EXPECT_EQ(poll_until_finished(client, first)["status"], "COMPLETED");
  EXPECT_EQ(poll_until_finished(client, second)["status"], "COMPLETED");
}

TEST_F(HttpContract, FinishedJobsExpire) {
  auto now = std::make_shared<std::atomic<core::Clock::rep>>(0);
  core::JobServiceOptions options;
  options.result_ttl = std::chrono::seconds(2);
  // The service reads time from this shared counter, so the test moves time forward explicitly
  // instead of sleeping. It starts at zero.
  options.clock = [now] { return core::Clock::time_point(core::Clock::duration(now->load())); };
  TestServer server(options, fake_stages());
  auto client = server.client();
  const std::string id = submit(client);
  ASSERT_EQ(poll_until_finished(client, id)["status"], "COMPLETED");
  EXPECT_EQ(client.Get(("/api/jobs/" + id + "/download").c_str())->status, 200);
  // Setting the clock to 3 s puts it past the 2 s result_ttl, so both the job and its download
  // must be gone.
  now->store(std::chrono::duration_cast<core::Clock::duration>(std::chrono::seconds(3)).count());
  expect_detail(client.Get(("/api/jobs/" + id).c_str()), 404, "expired job");
  expect_detail(client.Get(("/api/jobs/" + id + "/download").c_str()), 404, "expired download");
}

TEST_F(HttpContract, HealthAndMetrics) {
  TestServer server({}, fake_stages());
  auto client = server.client();
  const auto health = client.Get("/healthz");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 200);
  const std::string id = submit(client);
  poll_until_finished(client, id);
  const auto metrics = client.Get("/metrics");
  ASSERT_TRUE(metrics);
  EXPECT_EQ(metrics->status, 200);
  EXPECT_NE(metrics->get_header_value("Content-Type").find("text/plain"), std::string::npos);
  // After exactly one completed job, the metrics must show one COMPLETED job, nothing queued, and
  // one timing sample for each of the two named stages.
  for (const char* line :
       {"morlix_jobs{status=\"COMPLETED\"} 1", "morlix_jobs{status=\"QUEUED\"} 0",
        "morlix_queue_length 0", "morlix_stage_duration_seconds_count{stage=\"cutout\"} 1",
        "morlix_stage_duration_seconds_count{stage=\"encode\"} 1"}) {
    EXPECT_NE(metrics->body.find(line), std::string::npos) << line << "\n" << metrics->body;
  }
}

// Behind a proxy every request comes from loopback: the counters go to a listener of their own
// and the public one has none.
TEST_F(HttpContract, MetricsOnTheirOwnListener) {
  http::HttpOptions options;
  // Port 0 asks for any free port, so the metrics port must be positive and differ from the public
  // one.
  options.metrics_listen = http::ListenAddress{"127.0.0.1", 0};
  TestServer server({}, fake_stages(), options);
  ASSERT_GT(server.front().metrics_port(), 0);
  ASSERT_NE(server.front().metrics_port(), server.port());
  auto open = server.client();
  EXPECT_EQ(open.Get("/metrics")->status, 404);
  EXPECT_EQ(open.Get("/healthz")->status, 200);
  // This client talks only to the separate metrics listener.
  httplib::Client operator_side("127.0.0.1", server.front().metrics_port());
  const auto metrics = operator_side.Get("/metrics");
  ASSERT_TRUE(metrics);
  EXPECT_EQ(metrics->status, 200);
  EXPECT_NE(metrics->body.find("morlix_queue_length 0"), std::string::npos) << metrics->body;
  EXPECT_EQ(operator_side.Get("/healthz")->status, 200);
  // Nothing else lives there: no job API, no studio.
  EXPECT_EQ(operator_side.Get("/api/health")->status, 404);
  EXPECT_EQ(operator_side.Post("/api/jobs", "x", "text/plain")->status, 404);
}

TEST_F(HttpContract, LogsNeverCarryNamesOrFullIds) {
  std::vector<std::string> lines;
  std::mutex mutex;
  // Server and worker threads may log concurrently, so appends are serialized by the mutex.
  core::set_log_sink([&](const std::string& line) {
    const std::lock_guard lock(mutex);
    lines.push_back(line);
  });
  {
    TestServer server({}, fake_stages());
    auto client = server.client();
    const auto res = post_form(client, studio_form(png_text(), "ZELDAPRIVATE"));
    const std::string id = json::parse(res->body)["job_id"];
    poll_until_finished(client, id);
    client.Get(("/api/jobs/" + id + "/download").c_str());
    // Detaching the sink while the server is still alive stops further appends before the lines
    // are inspected.
    core::set_log_sink({});
    const std::lock_guard lock(mutex);
    ASSERT_FALSE(lines.empty());
    for (const auto& line : lines) {
      EXPECT_EQ(line.find("ZELDAPRIVATE"), std::string::npos) << line;
      EXPECT_EQ(line.find(id), std::string::npos) << line;
      // Each log line must be one single-line JSON object that contains neither the submitted name
      // nor the full job id.
      EXPECT_EQ(line.find('\n'), std::string::npos) << line;
      EXPECT_TRUE(json::parse(line, nullptr, false).is_object()) << line;
    }
  }
}

TEST_F(HttpContract, ASlowClientIsDroppedAfterTheReadTimeout) {
  http::HttpOptions options;
  // The short read timeout keeps the test to about a second.
  options.read_timeout = std::chrono::seconds(1);
  TestServer server({}, fake_stages(), options);
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(server.port()));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // Promise a body and never send it.
  const std::string start = "POST /api/jobs HTTP/1.1\r\nHost: x\r\nContent-Length: 5000\r\n\r\nabc";
  ASSERT_EQ(::send(fd, start.data(), start.size(), 0), static_cast<ssize_t>(start.size()));
  // The server gives up on its own: the answer (if any) is an error, then the connection ends.
  std::string answer;
  char buffer[512];
  ssize_t got;
  // recv blocks until the server sends data or closes the connection; 0 marks an orderly close and
  // a negative value an error.
  while ((got = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
    answer.append(buffer, static_cast<std::size_t>(got));
  ::close(fd);
  EXPECT_EQ(got, 0) << "the connection should be closed by the server";
  EXPECT_TRUE(answer.empty() || answer.starts_with("HTTP/1.1 4")) << answer;
}

TEST_F(HttpContract, ATrickledUploadIsCutOffAtTheDeadline) {
  http::HttpOptions options;
  // The upload deadline limits the whole body, unlike the read timeout, which limits the gap
  // between reads.
  options.upload_deadline = std::chrono::milliseconds(400);
  TestServer server({}, fake_stages(), options);
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(server.port()));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const std::string start =
      "POST /api/jobs HTTP/1.1\r\nHost: x\r\nContent-Type: " + form_content_type() +
      "\r\nContent-Length: 100000\r\n\r\n";
  // MSG_NOSIGNAL keeps a send to a connection the server has closed from raising SIGPIPE and
  // ending the test process.
  ASSERT_EQ(::send(fd, start.data(), start.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(start.size()));
  // Each piece arrives well within the read timeout; only the whole upload is too slow.
  std::string answer;
  char buffer[512];
  // 10 bytes every 100 ms would need about 1000 s to deliver 100000 bytes, so the 400 ms deadline
  // fires after a few pieces. The loop stops once a full response header has been read.
  while (answer.find("\r\n\r\n") == std::string::npos) {
    // A failed send means the server has already closed its side.
    if (::send(fd, "0123456789", 10, MSG_NOSIGNAL) < 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ssize_t got;
    // MSG_DONTWAIT drains whatever has arrived without blocking, so the next piece is still sent
    // on time.
    while ((got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0)
      answer.append(buffer, static_cast<std::size_t>(got));
    if (got == 0) break;
  }
  ssize_t got;
  // Reads the rest of the answer until the server closes the connection.
  while ((got = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
    answer.append(buffer, static_cast<std::size_t>(got));
  ::close(fd);
  // A deadline cut-off is reported as 408 with the usual JSON detail, not just as a dropped
  // connection.
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 408")) << answer;
  EXPECT_NE(answer.find("\"detail\""), std::string::npos) << answer;
}

}  // namespace
}  // namespace morlix::render::testing
