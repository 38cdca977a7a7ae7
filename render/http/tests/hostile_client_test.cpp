// The HTTP front against clients that break the rules on purpose or by accident: oversized
// and trickled heads, ambiguous framing, pipelining, hostile ranges, cross-site posts, and
// many slow sockets at once.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "../src/exchange.hpp"
#include "fake_stages.hpp"
#include "form_body.hpp"
#include "http_test_server.hpp"
#include "morlix/render/core/api_router.hpp"
#include "morlix/render/core/event_log.hpp"
#include "raw_client.hpp"

namespace morlix::render::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Takes the three characters after 'HTTP/1.1 ', so 'HTTP/1.1 413 Payload Too Large' gives '413'.
// An empty or foreign answer gives 'none', which fails comparisons readably.
std::string status_of(std::string_view answer) {
  return answer.starts_with("HTTP/1.1 ") ? std::string(answer.substr(9, 3)) : "none";
}

// A small 32×32 PNG as raw bytes in a string, for upload forms.
std::string png_text() { return as_text(encode_png(test_picture(32, 32))); }

// Builds a whole raw POST whose Content-Length is the form body's exact byte count. Each extra
// field must end in CRLF, because it sits between Content-Length and the blank line.
std::string upload_request(const std::string& extra_fields = "") {
  const std::string body = form_body(studio_form(png_text()));
  return "POST /api/jobs HTTP/1.1\r\nHost: x\r\nContent-Type: " + form_content_type() +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extra_fields + "\r\n" +
         body;
}

class HostileClients : public ::testing::Test {
 protected:
  // Each test gets its own root, named from the process id and the test name, so runs do not share
  // files. index.html answers page requests, and an 8192-byte font gives the range tests a known
  // file.
  void SetUp() override {
    core::set_log_sink({});
    base = std::filesystem::temp_directory_path() /
           ("morlix-hostile-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(base / "fonts");
    std::ofstream(base / "index.html") << "<!doctype html><title>studio</title>";
    font = std::string(8192, '\0');
    // Fills the font with a fixed, repeatable non-text pattern, so range answers can be compared
    // byte for byte with the source.
    for (std::size_t i = 0; i < font.size(); ++i) font[i] = static_cast<char>(i * 7);
    std::ofstream(base / "fonts" / "face.ttf", std::ios::binary) << font;
  }
  void TearDown() override { std::filesystem::remove_all(base); }

  // Points the server at this test's own root.
  http::HttpOptions options() const {
    http::HttpOptions o;
    o.dist = base;
    return o;
  }

  std::filesystem::path base;
  std::string font;
};

// The status is kept as the three-character string that status_of returns.
struct HeadCase {
  std::string label;
  std::string request;
  std::string status;
};

// Each refusal must end the connection after exactly one answer, so every case uses a fresh
// client.
TEST_F(HostileClients, RefusesHeadsAndFramingsItCannotTrust) {
  TestServer server({}, fake_stages(), options());
  std::string many_fields = "GET /healthz HTTP/1.1\r\nHost: x\r\n";
  // 150 tiny fields, each a few bytes, are expected to be refused with 431 for their number, not
  // their size.
  for (int i = 0; i < 150; ++i) many_fields += "X-Field-" + std::to_string(i) + ": v\r\n";
  const std::vector<HeadCase> cases = {
      {"too many fields", many_fields + "\r\n", "431"},
      {"one huge field",
       "GET /healthz HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(20000, 'a') + "\r\n\r\n", "431"},
      {"head over its size cap",
       "GET /healthz HTTP/1.1\r\nHost: x\r\n" +
           [] {
             // Sixty fields of about 1000 bytes each: no single field is huge, but together the
             // head passes its cap and is expected to get 431.
             std::string s;
             for (int i = 0; i < 60; ++i)
               s += "X-F" + std::to_string(i) + ": " + std::string(1000, 'b') + "\r\n";
             return s;
           }() +
           "\r\n",
       "431"},
      {"two lengths",
       "POST /api/jobs HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\nContent-Length: 40\r\n\r\n",
       "400"},
      {"signed length", "POST /api/jobs HTTP/1.1\r\nHost: x\r\nContent-Length: +5\r\n\r\nhello",
       "400"},
      {"hex length", "POST /api/jobs HTTP/1.1\r\nHost: x\r\nContent-Length: 0x10\r\n\r\n", "400"},
      {"length list", "POST /api/jobs HTTP/1.1\r\nHost: x\r\nContent-Length: 5, 5\r\n\r\nhello",
       "400"},
      {"length and chunked",
       "POST /api/jobs HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\nTransfer-Encoding: "
       "chunked\r\n\r\n0\r\n\r\n",
       "400"},
      {"unknown coding", "POST /api/jobs HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip\r\n\r\n",
       "501"},
      {"bare line feed", "GET /healthz HTTP/1.1\nHost: x\n\n", "400"},
      {"folded field", "GET /healthz HTTP/1.1\r\nHost: x\r\nX-A: b\r\n c\r\n\r\n", "400"},
      {"no host", "GET /healthz HTTP/1.1\r\n\r\n", "400"},
      {"declared body over the cap",
       "POST /api/jobs HTTP/1.1\r\nHost: x\r\nContent-Length: 999999999\r\n\r\n", "413"},
  };
  for (const auto& c : cases) {
    RawClient client(server.port());
    ASSERT_TRUE(client.connected());
    client.send(c.request);
    const std::string answer = client.read_all(5s);
    EXPECT_EQ(status_of(answer), c.status) << c.label << "\n" << answer.substr(0, 300);
    EXPECT_TRUE(client.closed()) << c.label << ": the connection should end";
    EXPECT_EQ(count_answers(answer), 1) << c.label;
  }
}

TEST_F(HostileClients, AnsweredRefusalsCarryTheirDetail) {
  TestServer server({}, fake_stages(), options());
  RawClient client(server.port());
  client.send("POST /api/jobs HTTP/1.1\r\nHost: x\r\nContent-Length: 999999999\r\n\r\n");
  const std::string answer = client.read_all(5s);
  ASSERT_EQ(status_of(answer), "413") << answer;
  // The JSON body starts after the first blank line of the answer.
  const auto body = json::parse(answer.substr(answer.find("\r\n\r\n") + 4), nullptr, false);
  ASSERT_TRUE(body.is_object()) << answer;
  EXPECT_FALSE(body.value("detail", "").empty());
}

// Every refusal carries a stable code beside its detail, in the router's error shape, so a
// client can tell a slow upload from a refused page without reading English.
TEST_F(HostileClients, EveryRefusalCarriesItsCode) {
  // One-second head and read timeouts let the cut-off head and body cases get their 408 within the
  // 3 s read. Metrics are given their own listener, so '/metrics' on the public port is expected
  // to be a 404.
  http::HttpOptions o = options();
  o.head_timeout = 1s;
  o.read_timeout = 1s;
  o.metrics_listen = http::ListenAddress{"127.0.0.1", 0};
  TestServer server({}, fake_stages(), o);
  struct Case {
    std::string label;
    std::string request;
    std::string status;
    std::string code;
  };
  std::string many_fields = "GET / HTTP/1.1\r\nHost: x\r\n";
  for (int i = 0; i < 150; ++i) many_fields += "X-Field-" + std::to_string(i) + ": v\r\n";
  // 'head cut off' and 'body cut off' send incomplete requests and wait for a timeout. 'range
  // outside the file' asks from byte 9000 of the 8192-byte font.
  const std::vector<Case> cases = {
      {"malformed head", "GET / HTTP/1.1\nHost: x\n\n", "400", "request_invalid"},
      {"ambiguous length",
       "POST /api/jobs HTTP/1.1\r\nHost: x\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n",
       "400", "request_invalid"},
      {"head cut off", "GET / HTTP/1.1\r\nHost: x\r\nX-Slow: ", "408", "request_timeout"},
      {"body cut off", "POST /api/jobs HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\nonly this",
       "408", "request_timeout"},
      {"declared body too large",
       "POST /api/jobs HTTP/1.1\r\nHost: x\r\nContent-Length: 999999999\r\n\r\n", "413",
       "request_too_large"},
      {"target too long", "GET /" + std::string(9000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n", "414",
       "target_too_long"},
      {"too many fields", many_fields + "\r\n", "431", "head_too_large"},
      {"unknown coding", "POST /api/jobs HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip\r\n\r\n",
       "501", "coding_unsupported"},
      {"other version", "GET / HTTP/2.0\r\nHost: x\r\n\r\n", "505", "version_unsupported"},
      {"refused origin",
       "POST /api/jobs HTTP/1.1\r\nHost: x\r\nOrigin: http://evil.example\r\nContent-Length: "
       "0\r\n\r\n",
       "403", "origin_refused"},
      {"metrics on the public port",
       "GET /metrics HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", "404", "not_found"},
      {"unknown api route", "GET /api/nothing HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
       "404", "not_found"},
      {"write to a read-only path",
       "DELETE /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", "405",
       "method_not_allowed"},
      {"range outside the file",
       "GET /fonts/face.ttf HTTP/1.1\r\nHost: x\r\nRange: bytes=9000-\r\nConnection: "
       "close\r\n\r\n",
       "416", "range_unsatisfiable"},
  };
  for (const auto& c : cases) {
    RawClient client(server.port());
    ASSERT_TRUE(client.connected()) << c.label;
    client.send(c.request);
    std::string answer = client.read_all(3s);
    EXPECT_EQ(status_of(answer), c.status) << c.label << "\n" << answer.substr(0, 300);
    // With no blank line the body is empty, parse gives a discarded value, and is_object fails
    // with the answer printed.
    const auto start = answer.find("\r\n\r\n");
    const auto body = json::parse(
        start == std::string::npos ? std::string() : answer.substr(start + 4), nullptr, false);
    ASSERT_TRUE(body.is_object()) << c.label << "\n" << answer.substr(0, 300);
    EXPECT_EQ(body.value("code", ""), c.code) << c.label;
    EXPECT_FALSE(body.value("detail", "").empty()) << c.label;
  }
}

TEST_F(HostileClients, AConnectionOverTheCapIsToldTheServiceIsBusy) {
  http::HttpOptions o = options();
  // Two held connections fill the cap, so the third is expected to be turned away with 503 and
  // server_busy.
  o.max_connections = 2;
  TestServer server({}, fake_stages(), o);
  std::vector<std::unique_ptr<RawClient>> holding;
  for (int i = 0; i < 2; ++i) {
    holding.push_back(std::make_unique<RawClient>(server.port()));
    holding.back()->send("GET /healthz HTTP/1.1\r\nHost: x\r\nX-Slow: ");
  }
  // Waits up to 500 × 10 ms for the server to count both held connections before the extra one
  // connects.
  for (int i = 0; i < 500 && server.front().open_connections() < 2; ++i)
    std::this_thread::sleep_for(10ms);
  RawClient extra(server.port());
  extra.send("GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n");
  const std::string answer = extra.read_all(3s);
  EXPECT_EQ(status_of(answer), "503") << answer;
  const auto body = json::parse(answer.substr(answer.find("\r\n\r\n") + 4), nullptr, false);
  EXPECT_EQ(body.value("code", ""), "server_busy") << answer;
}

// Bytes after a request whose body was not read must never be taken for a request.
TEST_F(HostileClients, AnUnreadBodyEndsTheConnection) {
  TestServer server({}, fake_stages(), options());
  const std::string smuggled = "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n";
  // Each case hides a full GET after the first request's body or as that body. Exactly one answer
  // and a closed connection show the hidden GET was never parsed. The GET with a body still gets
  // its 200, but its body is not read, so the connection ends.
  const std::vector<HeadCase> cases = {
      {"refused cross-site post",
       "POST /api/jobs HTTP/1.1\r\nHost: x\r\nOrigin: http://evil.example\r\nContent-Length: " +
           std::to_string(smuggled.size()) + "\r\n\r\n" + smuggled,
       "403"},
      {"over the cap, then a request",
       "POST /api/jobs HTTP/1.1\r\nHost: x\r\nContent-Length: 99999999\r\n\r\n" + smuggled, "413"},
      {"body on a GET",
       "GET /healthz HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(smuggled.size()) +
           "\r\n\r\n" + smuggled,
       "200"},
  };
  for (const auto& c : cases) {
    RawClient client(server.port());
    client.send(c.request);
    const std::string answer = client.read_all(5s);
    EXPECT_EQ(status_of(answer), c.status) << c.label << "\n" << answer;
    EXPECT_EQ(count_answers(answer), 1) << c.label << "\n" << answer;
    EXPECT_TRUE(client.closed()) << c.label;
  }
}

TEST_F(HostileClients, PipelinedRequestsAreAllAnswered) {
  TestServer server({}, fake_stages(), options());
  RawClient client(server.port());
  // Three requests in one send; the last asks to close, so read_all ends once all three answers
  // are in.
  client.send(
      "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\nGET /healthz HTTP/1.1\r\nHost: x\r\n\r\n"
      "GET /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  const std::string answer = client.read_all(5s);
  EXPECT_EQ(count_answers(answer), 3) << answer;
}

// An answer's head and body leave in two writes: with Nagle on, the body of every answer on a
// kept-alive connection waits for the client's delayed ACK (40 ms on Linux).
TEST_F(HostileClients, AcceptedSocketsSendAtOnce) {
  http::HttpOptions with_metrics = options();
  with_metrics.metrics_listen = http::ListenAddress{"127.0.0.1", 0};
  TestServer server({}, fake_stages(), with_metrics);
  // Checks both the public port and the metrics listener for no-delay on the accepted socket.
  for (const int port : {server.port(), server.front().metrics_port()}) {
    RawClient client(port);
    client.send("GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(status_of(client.read_all(500ms)), "200") << port;
    EXPECT_EQ(accepted_socket_nodelay(port, client), std::optional<bool>(true)) << port;
  }
}

TEST_F(HostileClients, ATricklingHeadIsDroppedAtTheHeadDeadline) {
  http::HttpOptions o = options();
  // The deadline covers the whole head, not silence. Bytes arrive about every 150 ms, so the
  // connection never goes quiet, yet the roughly 140-byte head would need about 21 s. It must be
  // cut off with 408 well within 3 s.
  o.head_timeout = 1s;
  TestServer server({}, fake_stages(), o);
  RawClient client(server.port());
  const std::string request =
      "GET /healthz HTTP/1.1\r\nHost: x\r\nX-Slow: " + std::string(100, 'a');
  const auto started = std::chrono::steady_clock::now();
  std::string answer;
  for (const char c : request) {
    // Stops sending once a write fails, which happens after the server has closed.
    if (!client.send(std::string_view(&c, 1))) break;
    answer += client.read_all(150ms);
    if (client.closed()) break;
  }
  if (!client.closed()) answer += client.read_all(3s);
  EXPECT_TRUE(client.closed());
  EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
  EXPECT_EQ(status_of(answer), "408") << answer;
}

TEST_F(HostileClients, SlowClientsNeitherStarveOthersNorHoldTheShutdown) {
  auto server = std::make_unique<TestServer>(core::JobServiceOptions{}, fake_stages(), options());
  std::vector<std::unique_ptr<RawClient>> slow;
  // A hundred clients each hold a connection with an unfinished head, which would block the server
  // if heads were read one at a time.
  for (int i = 0; i < 100; ++i) {
    slow.push_back(std::make_unique<RawClient>(server->port()));
    ASSERT_TRUE(slow.back()->connected());
    slow.back()->send("GET /healthz HTTP/1.1\r\nHost: x\r\nX-Slow: ");
  }
  // Every slow client holds its connection before the fresh one comes.
  for (int i = 0; i < 2000 && server->front().open_connections() < 100; ++i)
    std::this_thread::sleep_for(10ms);
  // All 100 must be counted open before the fresh client connects, so the test measures service
  // alongside them.
  ASSERT_EQ(server->front().open_connections(), 100);
  auto client = server->client();
  client.set_connection_timeout(3, 0);
  client.set_read_timeout(3, 0);
  const auto fresh_started = std::chrono::steady_clock::now();
  const auto res = client.Get("/healthz");
  ASSERT_TRUE(res) << httplib::to_string(res.error());
  EXPECT_EQ(res->status, 200);
  EXPECT_LT(std::chrono::steady_clock::now() - fresh_started, 2s);

  const auto stop_started = std::chrono::steady_clock::now();
  // Destroying the server must finish within 5 s, even though the 100 slow sockets are still open.
  server.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - stop_started, 5s);
}

TEST_F(HostileClients, RangesNeverAmplifyAFile) {
  TestServer server({}, fake_stages(), options());
  auto client = server.client();
  std::string overlapping = "bytes=";
  // Builds 'bytes=0-,1-,2-,…,699-', 700 open ranges that each run to the end of the file.
  for (int i = 0; i < 700; ++i) overlapping += (i > 0 ? "," : "") + std::to_string(i) + "-";
  const auto many = client.Get("/fonts/face.ttf", {{"Range", overlapping}});
  ASSERT_TRUE(many);
  // The answer must be no larger than the file and equal to it, meaning the overlapping ranges
  // were merged rather than repeated.
  EXPECT_LE(many->body.size(), font.size());
  EXPECT_EQ(many->body, font);

  // 0-9 and 5-20 overlap and merge into 0-20, which is 21 bytes sent as a single 206 part.
  const auto merged = client.Get("/fonts/face.ttf", {{"Range", "bytes=0-9,5-20"}});
  ASSERT_TRUE(merged);
  EXPECT_EQ(merged->status, 206);
  EXPECT_EQ(merged->get_header_value("Content-Range"), "bytes 0-20/8192");
  EXPECT_EQ(merged->body, font.substr(0, 21));
}

TEST_F(HostileClients, MalformedRangesAre416) {
  TestServer server({}, fake_stages(), options());
  auto client = server.client();
  const auto res =
      client.Post("/api/jobs", form_body(studio_form(png_text())), form_content_type().c_str());
  ASSERT_TRUE(res);
  const std::string id = json::parse(res->body)["job_id"];
  // Polls until the job completes, so the download route has a file to apply ranges to.
  while (json::parse(client.Get(("/api/jobs/" + id).c_str())->body)["status"] != "COMPLETED")
    std::this_thread::sleep_for(2ms);
  for (const std::string& path :
       {std::string("/fonts/face.ttf"), "/api/jobs/" + id + "/download"}) {
    // Letters, a start past the end, no numbers at all, and hex each get 416 on both the static
    // and the download routes.
    for (const std::string range : {"bytes=a-b", "bytes=9-3", "bytes=-", "bytes=0x10-"}) {
      const auto got = client.Get(path.c_str(), {{"Range", range}});
      ASSERT_TRUE(got) << path << " " << range;
      EXPECT_EQ(got->status, 416) << path << " " << range;
      EXPECT_EQ(got->get_header_value("Content-Range").rfind("bytes */", 0), 0u) << path;
    }
  }
}

struct OriginCase {
  std::string origin;  // empty: no Origin header
  int status;
};

TEST_F(HostileClients, OnlyTheStudiosOwnPagesMayPost) {
  TestServer server({}, fake_stages(), options());
  auto client = server.client();
  const std::string own = "http://127.0.0.1:" + std::to_string(server.port());
  const std::vector<OriginCase> cases = {
      {"http://evil.example", 403},
      {"null", 403},
      {"https://127.0.0.1.evil.example", 403},
      {"https://127.0.0.1:" + std::to_string(server.port()), 403},
      {"file://", 403},
      {own, 202},
      {"", 202},
  };
  for (const auto& c : cases) {
    httplib::Headers headers;
    if (!c.origin.empty()) headers.emplace("Origin", c.origin);
    const auto res = client.Post("/api/jobs", headers, form_body(studio_form(png_text())),
                                 form_content_type().c_str());
    ASSERT_TRUE(res) << c.origin;
    EXPECT_EQ(res->status, c.status) << c.origin;
    if (c.status == 403) {
      const auto body = json::parse(res->body, nullptr, false);
      EXPECT_FALSE(body.value("detail", "").empty()) << res->body;
    }
  }
}

// Behind a proxy every Host is possible: with public origins set, only those pages may post,
// whatever Host the request names.
TEST_F(HostileClients, PublicOriginsDecideWhoMayPost) {
  http::HttpOptions deployed = options();
  deployed.public_origins = {"https://studio.example"};
  TestServer server({}, fake_stages(), deployed);
  const std::string body = form_body(studio_form(png_text()));
  struct Post {
    std::string host;
    std::string origin;
    std::string status;
  };
  // With public origins set, Host no longer matters: the http origin of the public host is
  // refused, and the listed https origin passes even under Host 127.0.0.1.
  for (const auto& c : std::vector<Post>{{"evil.example", "http://evil.example", "403"},
                                         {"studio.example", "http://studio.example", "403"},
                                         {"studio.example", "https://studio.example", "202"},
                                         {"127.0.0.1", "https://studio.example", "202"}}) {
    RawClient client(server.port());
    client.send("POST /api/jobs HTTP/1.1\r\nHost: " + c.host + "\r\nOrigin: " + c.origin +
                "\r\nConnection: close\r\nContent-Type: " + form_content_type() +
                "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    EXPECT_EQ(status_of(client.read_all(5s)), c.status) << c.host << " " << c.origin;
  }
}

// A client that waits for "100 Continue" must hear of a refusal before it sends its body.
TEST_F(HostileClients, ContinueComesOnlyAfterTheOriginCheck) {
  TestServer server({}, fake_stages(), options());
  const std::string body = form_body(studio_form(png_text()));
  // The head declares the whole form body and asks for 100-continue, but the body is sent only
  // after the interim answer.
  const auto head = [&](const std::string& origin) {
    return "POST /api/jobs HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
           "\r\nOrigin: " + origin +
           "\r\nExpect: 100-continue\r\nContent-Type: " + form_content_type() +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  };
  {
    RawClient client(server.port());
    client.send(head("http://evil.example"));
    // The refusal must come before any 100 Continue, so a client never sends a body that will be
    // refused.
    const std::string answer = client.read_all(3s);
    EXPECT_EQ(status_of(answer), "403") << answer;
    EXPECT_EQ(answer.find("100 Continue"), std::string::npos) << answer;
    EXPECT_NE(answer.find("\"detail\""), std::string::npos) << answer;
  }
  {
    RawClient client(server.port());
    client.send(head("http://127.0.0.1:" + std::to_string(server.port())));
    // Once the origin passes, the interim '100 Continue' must come alone, before the body is sent.
    const std::string interim = client.read_all(500ms);
    EXPECT_TRUE(interim.starts_with("HTTP/1.1 100 Continue\r\n\r\n")) << interim;
    client.send(body);
    const std::string answer = client.read_all(1s);
    EXPECT_EQ(status_of(answer), "202") << interim << answer;
  }
}

// Over the cap is the whole request, whatever photo it carries: the answer must not blame the
// photo.
TEST_F(HostileClients, AnOverCapBodyIsCalledTooLargeNotItsPhoto) {
  TestServer server({}, fake_stages(), options());
  // Padding alone is one byte over kMaxRequestBytes, so the request is over the cap whatever the
  // form holds.
  const std::string padding(core::kMaxRequestBytes + 1, 'x');
  const std::string body = form_body(studio_form(png_text())) + padding;
  for (const bool chunked : {false, true}) {
    RawClient client(server.port());
    std::string request =
        "POST /api/jobs HTTP/1.1\r\nHost: x\r\nContent-Type: " + form_content_type() + "\r\n";
    if (chunked) {
      // A chunk size is written in hex, so the whole body goes as a single chunk followed by the
      // zero chunk.
      char size[32];
      std::snprintf(size, sizeof size, "%zx", body.size());
      request += "Transfer-Encoding: chunked\r\n\r\n" + std::string(size) + "\r\n" + body +
                 "\r\n0\r\n\r\n";
    } else {
      request += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    }
    client.send(request);
    const std::string answer = client.read_all(5s);
    EXPECT_EQ(status_of(answer), "413") << chunked;
    const auto detail = json::parse(answer.substr(answer.find("\r\n\r\n") + 4), nullptr, false);
    ASSERT_TRUE(detail.is_object()) << answer;
    EXPECT_EQ(detail.value("detail", "").find("photo"), std::string::npos) << answer;
    // The detail must state the request limit in MB and must not name the photo.
    EXPECT_NE(detail.value("detail", "").find("15 MB"), std::string::npos) << answer;
  }
}

// The absolute form (as sent to a proxy) is the same request as its path.
TEST_F(HostileClients, AnAbsoluteTargetIsServedByItsPath) {
  TestServer server({}, fake_stages(), options());
  RawClient client(server.port());
  client.send(
      "GET http://studio.example/api/health HTTP/1.1\r\nHost: studio.example\r\n"
      "Connection: close\r\n\r\n");
  const std::string answer = client.read_all(5s);
  EXPECT_EQ(status_of(answer), "200") << answer;
}

TEST_F(HostileClients, EveryAnswerSaysNoSniffingAndPagesRefuseFraming) {
  TestServer server({}, fake_stages(), options());
  auto client = server.client();
  // Covers a health check, metrics, an unknown API route, the page, a static file and a missing
  // file: each must carry nosniff exactly once.
  for (const char* path :
       {"/healthz", "/metrics", "/api/nothing", "/", "/fonts/face.ttf", "/nope.js"}) {
    const auto res = client.Get(path);
    ASSERT_TRUE(res) << path;
    EXPECT_EQ(res->get_header_value("X-Content-Type-Options"), "nosniff") << path;
    EXPECT_EQ(res->get_header_value_count("X-Content-Type-Options"), 1u) << path;
  }
  // Only a page answer is checked for the referrer and framing headers.
  const auto page = client.Get("/", {{"Accept", "text/html"}});
  ASSERT_TRUE(page);
  EXPECT_EQ(page->get_header_value("Referrer-Policy"), "no-referrer");
  EXPECT_EQ(page->get_header_value("Content-Security-Policy"), "frame-ancestors 'none'");
  EXPECT_EQ(page->get_header_value("X-Frame-Options"), "DENY");
}

TEST_F(HostileClients, HealthAndMetricsTakeOnlyReads) {
  TestServer server({}, fake_stages(), options());
  auto client = server.client();
  // POST and DELETE on the health and metrics paths must be 405, with Allow listing GET, HEAD.
  for (const char* path : {"/healthz", "/metrics"}) {
    const auto res = client.Post(path, "x", "text/plain");
    ASSERT_TRUE(res) << path;
    EXPECT_EQ(res->status, 405) << path;
    EXPECT_EQ(res->get_header_value("Allow"), "GET, HEAD") << path;
    EXPECT_EQ(client.Delete(path)->status, 405) << path;
  }
}

TEST(Loopback, TellsLocalClientsFromOthers) {
  for (const char* local : {"127.0.0.1", "127.1.2.3", "::1", "::ffff:127.0.0.1"})
    EXPECT_TRUE(http::is_loopback(local)) << local;
  for (const char* other :
       {"10.0.0.2", "192.168.1.5", "::ffff:10.0.0.1", "fe80::1", "", "128.0.0.1"})
    EXPECT_FALSE(http::is_loopback(other)) << other;
}

TEST_F(HostileClients, TheRequestLogCountsTheUploadedBytes) {
  std::vector<std::string> lines;
  std::mutex mutex;
  // The sink may be called from server threads, so lines are collected under the mutex.
  core::set_log_sink([&](const std::string& line) {
    const std::lock_guard lock(mutex);
    lines.push_back(line);
  });
  {
    // The scope destroys the server before the lines are read, so its request log line has been
    // written.
    TestServer server({}, fake_stages(), options());
    RawClient client(server.port());
    const std::string request = upload_request("Connection: close\r\n");
    client.send(request);
    EXPECT_EQ(status_of(client.read_all(5s)), "202");
  }
  core::set_log_sink({});
  const std::string body = form_body(studio_form(png_text()));
  bool seen = false;
  for (const auto& line : lines) {
    const auto event = json::parse(line, nullptr, false);
    if (event.value("event", "") != "http_request" || event.value("method", "") != "POST") continue;
    seen = true;
    // request_bytes must equal the body's size alone, without the head; for example, a 3000-byte
    // form under a 200-byte head logs 3000.
    EXPECT_EQ(event.value("request_bytes", -1LL), static_cast<long long>(body.size())) << line;
  }
  EXPECT_TRUE(seen);
}

}  // namespace
}  // namespace morlix::render::testing
