// Leases against a real redis-server: a job is taken over only once its worker is really gone,
// not because the store was away; a job whose worker is gone says so; consumers that are gone
// and own nothing are removed. The other worker is played by the test, through plain commands.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "fake_stages.hpp"
#include "form_body.hpp"
#include "morlix/render/core/api_router.hpp"
#include "morlix/render/core/event_log.hpp"
#include "morlix/render/redis/redis_job_engine.hpp"
#include "morlix/render/redis/redis_workers.hpp"
#include "redis_server.hpp"

namespace morlix::render::redis {
namespace {

using namespace std::chrono_literals;
using core::ApiRequest;
using core::ApiRouter;
using nlohmann::json;
using namespace morlix::render::testing;

constexpr const char* kStream = "livetest:jobs";
constexpr const char* kWorkersSet = "livetest:workers";
constexpr const char* kLiveness = "livetest:liveness";

class Liveness : public ::testing::Test {
 protected:
  void SetUp() override {
    core::set_log_sink({});
    ASSERT_TRUE(client.command({"XGROUP", "CREATE", kStream, "workers", "0", "MKSTREAM"}));
  }
  RedisJobOptions options() {
    RedisJobOptions made;
    made.endpoint = server.endpoint();
    made.prefix = "livetest";
    made.lease = 1s;
    return made;
  }
  std::string text(std::initializer_list<std::string_view> command) {
    auto reply = client.command(command);
    return reply ? std::string(ReplyView(reply->get()).text()) : "";
  }
  long long number(std::initializer_list<std::string_view> command) {
    auto reply = client.command(command);
    return reply ? ReplyView(reply->get()).integer() : -1;
  }
  long long now_ms() {
    auto reply = client.command({"TIME"});
    const ReplyView t(reply->get());
    return std::stoll(std::string(t[0].text())) * 1000 +
           std::stoll(std::string(t[1].text())) / 1000;
  }
  // A worker of another process says it is alive (its heartbeat), `age` ago.
  void beat_as(const std::string& consumer, std::chrono::milliseconds age = 0ms) {
    client.command({"ZADD", kWorkersSet, std::to_string(now_ms() - age.count()), consumer});
  }
  // The store's continuity as the workers' heartbeats leave it: the last beat, and when the
  // store came back.
  void store_seen(std::chrono::milliseconds last_beat_age, std::chrono::milliseconds back_age) {
    const long long now = now_ms();
    client.command({"HSET", kLiveness, "beat", std::to_string(now - last_beat_age.count()), "back",
                    std::to_string(now - back_age.count())});
  }
  // A job queued through the engine and delivered to `owner`, its entry idle for `idle`.
  std::string job_held_by(RedisJobEngine& engine, const std::string& owner,
                          std::chrono::milliseconds idle, std::string lang = "en") {
    ApiRouter router(engine);
    auto form = studio_form(as_text(encode_png(test_picture(64, 64))));
    form.push_back({"lang", std::move(lang), std::nullopt, ""});
    const auto answer = router.handle(
        ApiRequest{"POST", "/api/jobs", {{"Content-Type", form_content_type()}}, form_body(form)});
    EXPECT_EQ(answer.status, 202) << answer.text;
    const std::string id = json::parse(answer.text)["job_id"];
    auto read = client.command(
        {"XREADGROUP", "GROUP", "workers", owner, "COUNT", "1", "STREAMS", kStream, ">"});
    EXPECT_TRUE(read);
    const std::string entry(ReplyView(read->get())[0][1][0][0].text());
    client.command({"XCLAIM", kStream, "workers", owner, "0", entry, "IDLE",
                    std::to_string(idle.count()), "JUSTID"});
    return id;
  }
  json status(RedisJobEngine& engine, const std::string& id) {
    ApiRouter router(engine);
    return json::parse(router.handle(ApiRequest{"GET", "/api/jobs/" + id, {}, {}}).text);
  }
  std::string deliveries(const std::string& id) {
    return text({"HGET", "livetest:job:" + id, "deliveries"});
  }
  json wait_final(RedisJobEngine& engine, const std::string& id) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
      const json job = status(engine, id);
      if (job["status"] == "COMPLETED" || job["status"] == "FAILED") return job;
      std::this_thread::sleep_for(5ms);
    }
    ADD_FAILURE() << "job never ended: " << status(engine, id).dump();
    return {};
  }

  testing::RedisServer server;
  RedisClient client{server.endpoint()};
};

// Opens the gate when a test ends early, so its workers can stop.
struct OpenOnExit {
  std::shared_ptr<Gate> gate;
  ~OpenOnExit() { gate->open(); }
};

struct Stand {
  const char* label;
  std::chrono::milliseconds last_beat_age;  // the store's last heartbeat from anyone
  std::chrono::milliseconds back_age;       // when the store came back
  std::chrono::milliseconds owner_age;      // the owner's own last heartbeat
};

// However long its entry sat idle, a job whose worker still beats is never taken: neither
// while the worker is plainly alive, nor right after an outage longer than the lease, when
// every heartbeat looks old until its worker renews (as a live one does at once).
TEST_F(Liveness, AJobIsTakenOverOnlyOnceItsWorkerIsSilent) {
  const std::vector<Stand> stands = {
      {"alive all along", 0ms, 60s, 0ms},
      {"just back from a 40 s outage", 40s, 40s, 41s},
  };
  for (const auto& stand : stands) {
    SCOPED_TRACE(stand.label);
    client.command({"FLUSHALL"});
    client.command({"XGROUP", "CREATE", kStream, "workers", "0", "MKSTREAM"});
    RedisJobEngine engine(options());
    const std::string owner = "elsewhere-1";
    const std::string id = job_held_by(engine, owner, 40s);
    store_seen(stand.last_beat_age, stand.back_age);
    beat_as(owner, stand.owner_age);
    auto workers = RedisWorkers::start(options(), 1, fake_stages());
    ASSERT_TRUE(workers);
    // The owner renews as a live worker does: a moment after the store is back, then often
    // (more often than a worker does, so that a busy test machine cannot make it look silent),
    // for three leases.
    if (stand.owner_age > 0ms) std::this_thread::sleep_for(50ms);
    const auto until = std::chrono::steady_clock::now() + 3s;
    while (std::chrono::steady_clock::now() < until) {
      beat_as(owner);
      ASSERT_EQ(deliveries(id), "0") << "taken from a live worker";
      std::this_thread::sleep_for(100ms);
    }
    // The owner falls silent: now the job is taken over, rendered and finished once.
    EXPECT_EQ(wait_final(engine, id)["status"], "COMPLETED");
    EXPECT_EQ(deliveries(id), "1");
    workers->reset();
  }
}

// While a dead worker's job waits for another, its status says so, in the job's language.
TEST_F(Liveness, AJobWhoseWorkerIsGoneSaysSo) {
  RedisJobEngine engine(options());
  store_seen(0ms, 60s);
  // The only local worker is busy with a job of its own, so nobody takes the other one yet.
  auto gate = std::make_shared<Gate>();
  auto workers = RedisWorkers::start(options(), 1, fake_stages({.frames = 6, .gate = gate}));
  ASSERT_TRUE(workers);
  const OpenOnExit opener{gate};
  ApiRouter router(engine);
  const auto busy =
      router.handle(ApiRequest{"POST",
                               "/api/jobs",
                               {{"Content-Type", form_content_type()}},
                               form_body(studio_form(as_text(encode_png(test_picture(64, 64)))))});
  const std::string busy_id = json::parse(busy.text)["job_id"];
  for (int i = 0; i < 2000 && deliveries(busy_id) != "1"; ++i) std::this_thread::sleep_for(5ms);
  ASSERT_EQ(deliveries(busy_id), "1");

  const std::string lost = job_held_by(engine, "crashed-1", 0ms, "fr");
  client.command({"HSET", "livetest:job:" + lost, "status", "RENDERING_VIDEO", "progress", "35"});
  beat_as("crashed-1", 0ms);
  EXPECT_FALSE(status(engine, lost).contains("notice"));  // alive a moment ago
  json seen;
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < deadline) {
    seen = status(engine, lost);
    if (seen.contains("notice")) break;
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_EQ(seen.value("notice", ""), "renderer_lost") << seen.dump();
  EXPECT_EQ(seen["status"], "RENDERING_VIDEO");
  EXPECT_EQ(seen["progress"], 35);
  // The studio words the notice itself; the line is the same plain English for a French job.
  EXPECT_NE(seen["message"].get<std::string>().find("Another renderer will take it over"),
            std::string::npos)
      << seen.dump();

  // Once the worker is free it takes the job over; the notice goes when the job moves on.
  gate->open();
  EXPECT_EQ(wait_final(engine, busy_id)["status"], "COMPLETED");
  const json done = wait_final(engine, lost);
  EXPECT_EQ(done["status"], "COMPLETED");
  EXPECT_FALSE(done.contains("notice")) << done.dump();
  workers->reset();
}

// A killed worker leaves its consumer in the group; once it is gone and owns nothing it goes.
TEST_F(Liveness, ConsumersThatAreGoneAndOwnNothingAreRemoved) {
  RedisJobEngine engine(options());
  store_seen(0ms, 60s);
  client.command({"XGROUP", "CREATECONSUMER", kStream, "workers", "killed-1"});
  client.command({"XGROUP", "CREATECONSUMER", kStream, "workers", "other-process-1"});
  const std::string held = job_held_by(engine, "killed-2", 0ms);
  beat_as("killed-2", 0ms);
  beat_as("other-process-1", 0ms);
  auto gate = std::make_shared<Gate>();
  auto workers = RedisWorkers::start(options(), 1, fake_stages({.gate = gate}));
  ASSERT_TRUE(workers);
  const OpenOnExit opener{gate};
  const auto consumers = [&] {
    std::set<std::string> names;
    auto reply = client.command({"XINFO", "CONSUMERS", kStream, "workers"});
    const ReplyView list(reply->get());
    for (std::size_t i = 0; i < list.size(); ++i) names.emplace(list[i][1].text());
    return names;
  };
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (consumers().contains("killed-1") && std::chrono::steady_clock::now() < deadline) {
    beat_as("other-process-1");
    std::this_thread::sleep_for(100ms);
  }
  const auto left = consumers();
  EXPECT_FALSE(left.contains("killed-1"));
  EXPECT_TRUE(left.contains("other-process-1"));  // alive, though it holds nothing
  // The consumer that held a job stays while it does; once the job is taken over it goes too.
  while (deliveries(held) != "1" && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(20ms);
  EXPECT_EQ(deliveries(held), "1");
  gate->open();
  while (consumers().contains("killed-2") && std::chrono::steady_clock::now() < deadline) {
    beat_as("other-process-1");
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_FALSE(consumers().contains("killed-2"));
  EXPECT_TRUE(consumers().contains("other-process-1"));
  EXPECT_EQ(wait_final(engine, held)["status"], "COMPLETED");
  workers->reset();
}

}  // namespace
}  // namespace morlix::render::redis
