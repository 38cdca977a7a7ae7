// Downloads on the Redis road, through the HTTP front, against a real redis-server: every kind
// of Range answers as on the in-process road, the bytes come from the right places across the
// pieces a download is read in, and a download reads only what it sends.
#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "fake_stages.hpp"
#include "form_body.hpp"
#include "morlix/render/core/event_log.hpp"
#include "morlix/render/core/job_service.hpp"
#include "morlix/render/http/http_front.hpp"
#include "morlix/render/redis/redis_job_engine.hpp"
#include "morlix/render/redis/redis_workers.hpp"
#include "redis_server.hpp"

namespace morlix::render::redis {
namespace {

using nlohmann::json;
using namespace morlix::render::testing;

// Three pieces, the last one short: ranges can start, end and cross inside any of them.
constexpr std::size_t kPadding = 2 * core::kVideoPieceBytes + 5000;
constexpr int kFrames = 6;
constexpr std::size_t kVideoSize = 4 + kFrames + kPadding;

http::HttpOptions free_port_options() {
  http::HttpOptions options;
  options.port = 0;
  return options;
}

// An HTTP front over one engine on a free loopback port.
class Front {
 public:
  explicit Front(core::JobEngine& engine) : front_(engine, free_port_options()) {
    port_ = front_.bind().value();
    thread_ = std::jthread([this] { front_.run(); });
  }
  ~Front() { front_.stop(); }
  httplib::Client client() const {
    httplib::Client c("127.0.0.1", port_);
    c.set_read_timeout(30, 0);
    return c;
  }

 private:
  http::HttpFront front_;
  int port_ = 0;
  std::jthread thread_;
};

std::string finished_job(httplib::Client& client) {
  const auto posted =
      client.Post("/api/jobs", form_body(studio_form(as_text(encode_png(test_picture(64, 64))))),
                  form_content_type().c_str());
  EXPECT_TRUE(posted && posted->status == 202);
  const std::string id = json::parse(posted->body).at("job_id");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    const auto state = client.Get("/api/jobs/" + id);
    if (state && json::parse(state->body)["status"] == "COMPLETED") return id;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ADD_FAILURE() << "job never completed";
  return id;
}

// Bytes that differ from one offset to the next, so a piece read from the wrong place shows.
std::string pattern(std::size_t size) {
  std::string out(size, '\0');
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
  return out;
}

long long info_number(RedisClient& client, std::string_view section, std::string_view field) {
  auto reply = client.command({"INFO", section});
  const std::string text(ReplyView(reply->get()).text());
  const auto at = text.find(std::string(field) + ":");
  if (at == std::string::npos) return -1;
  return std::stoll(text.substr(at + field.size() + 1));
}

class RedisDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override { core::set_log_sink({}); }
  RedisJobOptions options() {
    RedisJobOptions made;
    made.endpoint = server.endpoint();
    made.prefix = "downloadtest";
    return made;
  }
  FakeSetup setup() {
    FakeSetup made;
    made.frames = kFrames;
    made.video_padding = kPadding;
    return made;
  }

  testing::RedisServer server;
  RedisClient client{server.endpoint()};
};

struct RangeCase {
  std::optional<std::string> range;
  int status;
  std::size_t first = 0;  // the slice a 206 or 200 carries
  std::size_t length = 0;
};

TEST_F(RedisDownloadTest, RangesAnswerAsOnTheInProcessRoadWithTheRightBytes) {
  auto in_process = core::JobService::start({}, fake_stages(setup()));
  ASSERT_TRUE(in_process);
  RedisJobEngine on_redis(options());
  auto workers = RedisWorkers::start(options(), 1, fake_stages(setup()));
  ASSERT_TRUE(workers);
  Front local(**in_process);
  Front shared(on_redis);
  auto local_client = local.client();
  auto shared_client = shared.client();
  const std::string local_id = finished_job(local_client);
  const std::string shared_id = finished_job(shared_client);
  // The stored video becomes a pattern, so every offset is checked, not just the padding.
  const std::string stored = pattern(kVideoSize);
  ASSERT_TRUE(client.command({"SET", "downloadtest:video:" + shared_id, stored, "KEEPTTL"}));
  const auto local_whole = local_client.Get("/api/jobs/" + local_id + "/download");
  ASSERT_TRUE(local_whole);
  ASSERT_EQ(local_whole->body.size(), kVideoSize);

  constexpr std::size_t kPiece = core::kVideoPieceBytes;
  const RangeCase cases[] = {
      {std::nullopt, 200, 0, kVideoSize},
      {"bytes=0-99", 206, 0, 100},
      {"bytes=" + std::to_string(kPiece - 5) + "-" + std::to_string(kPiece + 4), 206, kPiece - 5,
       10},
      {"bytes=100-", 206, 100, kVideoSize - 100},  // open-ended, over all three pieces
      {"bytes=" + std::to_string(2 * kPiece) + "-", 206, 2 * kPiece, kVideoSize - 2 * kPiece},
      {"bytes=-3", 206, kVideoSize - 3, 3},  // suffix
      {"bytes=-" + std::to_string(kVideoSize + 10), 206, 0, kVideoSize},
      {"bytes=10-19,0-9", 206, 0, 20},  // merged into one
      {"bytes=0-1,5-6", 200, 0, kVideoSize},
      {"items=0-5", 200, 0, kVideoSize},
      {"bytes=" + std::to_string(kVideoSize) + "-", 416},
      {"bytes=-0", 416},
      {"bytes=9-3", 416},
  };
  for (const RangeCase& c : cases) {
    const std::string label = c.range.value_or("no Range");
    httplib::Headers headers;
    if (c.range) headers.emplace("Range", *c.range);
    const auto a = local_client.Get("/api/jobs/" + local_id + "/download", headers);
    const auto b = shared_client.Get("/api/jobs/" + shared_id + "/download", headers);
    ASSERT_TRUE(a && b) << label;
    EXPECT_EQ(a->status, c.status) << label;
    EXPECT_EQ(b->status, c.status) << label;
    for (const char* name : {"Content-Range", "Content-Length", "Content-Type", "Accept-Ranges"})
      EXPECT_EQ(a->get_header_value(name), b->get_header_value(name)) << label << " " << name;
    if (c.status == 416) {
      EXPECT_EQ(json::parse(a->body), json::parse(b->body)) << label;
      continue;
    }
    EXPECT_TRUE(a->body == local_whole->body.substr(c.first, c.length)) << label;
    EXPECT_TRUE(b->body == stored.substr(c.first, c.length)) << label;
  }
  const auto head = shared_client.Head("/api/jobs/" + shared_id + "/download");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
  EXPECT_EQ(head->get_header_value("Content-Length"), std::to_string(kVideoSize));
  EXPECT_TRUE(head->body.empty());

  // A video gone before its download answers as an unknown job does on both roads.
  ASSERT_TRUE(client.command({"DEL", "downloadtest:video:" + shared_id}));
  const auto gone = shared_client.Get("/api/jobs/" + shared_id + "/download");
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->status, 404);
  EXPECT_EQ(json::parse(gone->body)["code"], "not_found");
}

TEST_F(RedisDownloadTest, ADownloadReadsOnlyWhatItSendsPieceByPiece) {
  RedisJobEngine engine(options());
  auto workers = RedisWorkers::start(options(), 1, fake_stages(setup()));
  ASSERT_TRUE(workers);
  Front front(engine);
  auto http = front.client();
  const std::string id = finished_job(http);
  workers->reset();  // nothing else talks to the server from here on

  // A 100-byte range: the server sends the range and the small replies around it.
  const long long before = info_number(client, "stats", "total_net_output_bytes");
  const auto part = http.Get("/api/jobs/" + id + "/download", {{"Range", "bytes=300000-300099"}});
  ASSERT_TRUE(part);
  EXPECT_EQ(part->status, 206);
  EXPECT_EQ(part->body.size(), 100u);
  const long long sent = info_number(client, "stats", "total_net_output_bytes") - before;
  EXPECT_LT(sent, 16 * 1024) << "the range read " << sent << " bytes from the store";

  // The whole video: one read per piece, never the whole value at once.
  ASSERT_TRUE(client.command({"CONFIG", "RESETSTAT"}));
  const auto whole = http.Get("/api/jobs/" + id + "/download");
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->body.size(), kVideoSize);
  auto stats = client.command({"INFO", "commandstats"});
  const std::string text(ReplyView(stats->get()).text());
  EXPECT_NE(text.find("cmdstat_getrange:calls=3,"), std::string::npos) << text;
  EXPECT_EQ(text.find("cmdstat_get:"), std::string::npos) << text;
}

}  // namespace
}  // namespace morlix::render::redis
