// The Redis engine and workers in one process, against a real redis-server, with stand-in
// stages: the same ApiRouter answers alike on both roads, cancel, and a worker's shutdown.
#include <gtest/gtest.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "fake_stages.hpp"
#include "form_body.hpp"
#include "morlix/render/core/api_router.hpp"
#include "morlix/render/core/event_log.hpp"
#include "morlix/render/redis/redis_job_engine.hpp"
#include "morlix/render/redis/redis_url.hpp"
#include "morlix/render/redis/redis_workers.hpp"
#include "redis_server.hpp"

namespace morlix::render::redis {
namespace {

using core::ApiRequest;
using core::ApiResponse;
using core::ApiRouter;
using nlohmann::json;
using namespace morlix::render::testing;

std::string photo_form() {
  return form_body(studio_form(as_text(encode_png(test_picture(64, 64)))));
}

// Every POST carries the multipart content type that form_body produces, so only the body varies
// between cases.
ApiResponse post(ApiRouter& router, const std::string& body) {
  return router.handle(
      ApiRequest{"POST", "/api/jobs", {{"Content-Type", form_content_type()}}, body});
}
ApiResponse get(ApiRouter& router, const std::string& path,
                std::vector<std::pair<std::string, std::string>> headers = {}) {
  return router.handle(ApiRequest{"GET", path, std::move(headers), {}});
}
// Polls every 5 ms for up to 30 s. On timeout it records a failure and returns an empty json, so
// the caller's checks on status fail rather than hang.
json wait_final(ApiRouter& router, const std::string& id) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    const auto answer = get(router, "/api/jobs/" + id);
    const json job = json::parse(answer.text);
    if (job["status"] == "COMPLETED" || job["status"] == "FAILED") return job;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ADD_FAILURE() << "job never ended";
  return {};
}

class RedisEngineTest : public ::testing::Test {
 protected:
  void SetUp() override { core::set_log_sink({}); }
  RedisJobOptions options() {
    RedisJobOptions made;
    made.endpoint = server.endpoint();
    made.prefix = "enginetest";
    made.lease = std::chrono::seconds(1);
    return made;
  }
  // Builds keys as "enginetest:kind:id", the prefix set in options(), so tests can inspect the
  // job, photo and video keys directly.
  std::string key(std::string_view kind, std::string_view id) {
    return "enginetest:" + std::string(kind) + ":" + std::string(id);
  }
  // Gives -1 when the command itself fails, so a store error is not read as a key being present or
  // absent.
  long long exists(const std::string& name) {
    auto reply = client.command({"EXISTS", name});
    return reply ? ReplyView(reply->get()).integer() : -1;
  }
  // Gives "" both for a missing field and for a failed command; the checks on "completed" below
  // rely on "" meaning the field was never set.
  std::string field(const std::string& name, std::string_view hash_field) {
    auto reply = client.command({"HGET", name, hash_field});
    return reply ? std::string(ReplyView(reply->get()).text()) : "";
  }

  testing::RedisServer server;
  RedisClient client{server.endpoint()};
};

// One request sequence against both roads: statuses, body keys and error codes agree.
TEST_F(RedisEngineTest, TheSameRouterAnswersAlikeOnBothRoads) {
  auto in_process = core::JobService::start({}, fake_stages());
  ASSERT_TRUE(in_process);
  RedisJobEngine on_redis(options());
  auto workers = RedisWorkers::start(options(), 1, fake_stages());
  ASSERT_TRUE(workers);

  struct Road {
    const char* name;
    ApiRouter router;
  };
  // Both routers sit in one array so the identical request sequence below runs against each road
  // in turn.
  Road roads[] = {{"in-process", ApiRouter(**in_process)}, {"redis", ApiRouter(on_redis)}};
  std::vector<std::vector<std::string>> seen(2);
  for (std::size_t r = 0; r < 2; ++r) {
    ApiRouter& router = roads[r].router;
    auto& out = seen[r];
    // Records the status and the body's keys in order, with the value shown only for "code". Ids
    // and timings therefore do not differ between roads, but a different error code does. A
    // non-JSON body, such as video bytes, parses to a discarded value and adds only the status.
    const auto note = [&](const ApiResponse& answer) {
      const json body = json::parse(answer.text, nullptr, false);
      std::string keys;
      if (body.is_object())
        for (const auto& [k, v] : body.items())
          keys += k + (k == "code" ? "=" + v.get<std::string>() : "") + ",";
      out.push_back(std::to_string(answer.status) + " " + keys);
    };
    // Cases in order: a body that is not a photo, a photo with bad options, an unknown well-formed
    // id, and an id that tries to climb out of the key space.
    note(post(router, form_body(studio_form("not a photo"))));
    note(post(router,
              form_body(studio_form(as_text(encode_png(test_picture(64, 64))), "A", "sepia"))));
    note(get(router, "/api/jobs/0123456789abcdef0123456789abcdef"));
    note(get(router, "/api/jobs/..%2f..%2fetc"));
    const auto submitted = post(router, photo_form());
    note(submitted);
    const std::string id = json::parse(submitted.text)["job_id"];
    EXPECT_EQ(id.size(), 32u);
    const json done = wait_final(router, id);
    EXPECT_EQ(done["status"], "COMPLETED") << roads[r].name;
    note(get(router, "/api/jobs/" + id));
    note(router.handle(ApiRequest{"DELETE", "/api/jobs/" + id, {}, {}}));
    note(router.handle(ApiRequest{"DELETE", "/api/jobs/0123456789abcdef0123456789abcdef", {}, {}}));
    const auto whole = get(router, "/api/jobs/" + id + "/download");
    note(whole);
    const auto part = get(router, "/api/jobs/" + id + "/download", {{"Range", "bytes=2-5"}});
    out.push_back(std::to_string(part.status) + " " + std::string(part.body()) + " " +
                  std::string(part.header("Content-Range").value_or("")));
    EXPECT_TRUE(whole.body().starts_with("MP4:")) << roads[r].name;
  }
  EXPECT_EQ(seen[0], seen[1]);
}

// No worker would ever take a job: both roads refuse at the start, alike, before any model is
// loaded.
TEST(WorkerCountTest, FewerThanOneWorkerIsRefusedAlikeOnBothRoads) {
  // Zero and a negative count are both refused.
  for (const int workers : {0, -1}) {
    int stages_made = 0;
    const core::WorkerStagesFactory counting = [&]() -> Result<core::WorkerStages> {
      ++stages_made;
      return fake_stages()();
    };
    core::JobServiceOptions service_options;
    service_options.workers = workers;
    const auto in_process = core::JobService::start(service_options, counting);
    // Nothing listens here: a refusal must come before any connection is tried.
    RedisJobOptions redis_options;
    // Port 1 has no server. A refusal that tried to connect first would surface as a connection
    // error, and its detail would then differ from the in-process one.
    redis_options.endpoint = *parse_redis_url("redis://127.0.0.1:1");
    const auto on_redis = RedisWorkers::start(redis_options, workers, counting);
    ASSERT_FALSE(in_process) << workers;
    ASSERT_FALSE(on_redis) << workers;
    EXPECT_EQ(in_process.error().code, ErrorCode::internal);
    EXPECT_EQ(in_process.error().detail, "At least one render worker is needed.");
    EXPECT_EQ(on_redis.error().code, in_process.error().code);
    EXPECT_EQ(on_redis.error().detail, in_process.error().detail);
    // A count of zero proves the refusal came before the stage factory was called.
    EXPECT_EQ(stages_made, 0) << workers;
  }
}

// A script holds the single-threaded server while Lua copies its arguments and reply: photos
// and videos of megabytes must travel with plain commands, never through EVAL.
TEST_F(RedisEngineTest, PhotosAndVideosNeverPassThroughAScript) {
  // A threshold of 0 logs every command, and the large length keeps early entries from being
  // dropped during the job.
  ASSERT_TRUE(client.command({"CONFIG", "SET", "slowlog-log-slower-than", "0"}));
  ASSERT_TRUE(client.command({"CONFIG", "SET", "slowlog-max-len", "100000"}));
  ASSERT_TRUE(client.command({"SLOWLOG", "RESET"}));
  RedisJobEngine engine(options());
  ApiRouter router(engine);
  FakeSetup big_video;
  big_video.video_padding = 300'000;
  auto workers = RedisWorkers::start(options(), 1, fake_stages(big_video));
  ASSERT_TRUE(workers);
  // Noise does not compress: a photo of most of a megabyte.
  RgbaImage noise = test_picture(512, 512);
  // A fixed-seed linear congruential step, taking the top byte for each colour channel, gives the
  // same incompressible noise on every run.
  std::uint32_t state = 12345;
  for (std::size_t i = 0; i < noise.pixels.size(); i += 4) {
    for (std::size_t c = 0; c < 3; ++c) {
      state = state * 1664525u + 1013904223u;
      noise.pixels[i + c] = static_cast<std::uint8_t>(state >> 24);
    }
  }
  const std::string photo = as_text(encode_png(noise));
  ASSERT_GT(photo.size(), 500'000u);
  const auto submitted = post(router, form_body(studio_form(photo)));
  ASSERT_EQ(submitted.status, 202) << submitted.text;
  const std::string id = json::parse(submitted.text)["job_id"];
  ASSERT_EQ(wait_final(router, id)["status"], "COMPLETED");
  // Workers are stopped before reading the log, so no command lands while it is being scanned.
  workers->reset();

  // The slow log keeps 128 bytes of each argument and notes how many more there were.
  auto log = client.command({"SLOWLOG", "GET", "-1"});
  ASSERT_TRUE(log);
  const ReplyView entries(log->get());
  std::size_t scripts_seen = 0;
  std::size_t largest_plain = 0;
  for (std::size_t e = 0; e < entries.size(); ++e) {
    // Each slow-log entry's fourth element is the command's argument list; the first argument is
    // the command name.
    const ReplyView args = entries[e][3];
    if (args.size() == 0) continue;
    const std::string name(args[0].text());
    std::size_t largest = 0;
    for (std::size_t a = 1; a < args.size(); ++a) {
      const std::string text(args[a].text());
      std::size_t length = text.size();
      // A long argument is logged as its first 128 bytes followed by "... (N more bytes)", so its
      // length is rebuilt as 128 + N. For example, a 600000-byte photo gives N = 599872 and a
      // length of 600000; stoul stops at the space after N.
      if (const auto more = text.rfind("... ("); more != std::string::npos)
        length = 128 + std::stoul(text.substr(more + 5));
      largest = std::max(largest, length);
    }
    if (name == "EVAL" || name == "EVALSHA") {
      ++scripts_seen;
      // Anything sent to a script is held under 4 KB, far below the photo and video sizes.
      EXPECT_LT(largest, 4096u) << "a script was sent " << largest << " bytes";
    } else {
      largest_plain = std::max(largest_plain, largest);
    }
  }
  // More than three scripts logged shows the log caught the script traffic, so the size check
  // above was not passed vacuously.
  EXPECT_GT(scripts_seen, 3u);
  // Some plain command carried at least the whole photo, so the photo went up outside any script.
  EXPECT_GT(largest_plain, photo.size() - 1) << "the photo went up some other way";
}

TEST_F(RedisEngineTest, AFullQueueRefusesBeforeThePhotoIsSent) {
  RedisJobOptions small = options();
  // With room for one job, the first post fills the queue and the second must be turned away.
  small.queue_capacity = 1;
  RedisJobEngine engine(small);
  ApiRouter router(engine);
  ASSERT_EQ(post(router, photo_form()).status, 202);
  // Resetting stats here makes commandstats show only what the refused post sent. No SET means its
  // photo was never uploaded, and the single photo key left belongs to the first job.
  ASSERT_TRUE(client.command({"CONFIG", "RESETSTAT"}));
  const auto refused = post(router, photo_form());
  EXPECT_EQ(refused.status, 503) << refused.text;
  EXPECT_EQ(json::parse(refused.text)["code"], "queue_full");
  EXPECT_EQ(refused.header("Retry-After"), "10");
  auto stats = client.command({"INFO", "commandstats"});
  ASSERT_TRUE(stats);
  EXPECT_EQ(std::string(ReplyView(stats->get()).text()).find("cmdstat_set:"), std::string::npos);
  auto photos = client.command({"KEYS", "enginetest:photo:*"});
  ASSERT_TRUE(photos);
  EXPECT_EQ(ReplyView(photos->get()).size(), 1u);
}

TEST_F(RedisEngineTest, CancelStopsQueuedAndRunningJobs) {
  RedisJobEngine engine(options());
  ApiRouter router(engine);
  // Queued, with no worker yet: it ends at once and its photo goes.
  const std::string queued = json::parse(post(router, photo_form()).text)["job_id"];
  const auto cancelled = router.handle(ApiRequest{"DELETE", "/api/jobs/" + queued, {}, {}});
  EXPECT_EQ(cancelled.status, 200) << cancelled.text;
  json state = json::parse(cancelled.text);
  EXPECT_EQ(state["status"], "FAILED");
  EXPECT_EQ(state["code"], "cancelled");
  // Cancelling a queued job removes its photo at once, with no worker involved.
  EXPECT_EQ(exists(key("photo", queued)), 0);
  EXPECT_TRUE(engine.cancel(queued));  // asking twice is no fault
  // An unknown id and a malformed id both map to 404.
  EXPECT_EQ(http_status(engine.cancel("0123456789abcdef0123456789abcdef").error().code), 404);
  EXPECT_EQ(http_status(engine.cancel("../../x").error().code), 404);

  // Running: the worker stops at its next report.
  auto gate = std::make_shared<Gate>();
  auto workers = RedisWorkers::start(options(), 1, fake_stages({.frames = 6, .gate = gate}));
  ASSERT_TRUE(workers);
  const std::string running = json::parse(post(router, photo_form()).text)["job_id"];
  // "deliveries" reaching 1 shows a worker has taken the job; the gate then holds it inside a
  // stage.
  while (field(key("job", running), "deliveries") != "1")
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(engine.cancel(running));
  state = json::parse(get(router, "/api/jobs/" + running).text);
  EXPECT_EQ(state["status"], "FAILED");
  EXPECT_EQ(state["code"], "cancelled");
  gate->open();
  // The worker stops at its next report and leaves the job as the cancel left it: no video,
  // counted once.
  while (field("enginetest:stats", "failed") != "2" ||
         ReplyView(client.command({"XLEN", "enginetest:jobs"})->get()).integer() != 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  workers->reset();
  EXPECT_EQ(field(key("job", running), "code"), "cancelled");
  EXPECT_EQ(field("enginetest:stats", "failed"), "2");
  EXPECT_EQ(field("enginetest:stats", "completed"), "");
  EXPECT_EQ(exists(key("video", running)), 0);
  EXPECT_EQ(exists(key("photo", running)), 0);
}

TEST_F(RedisEngineTest, AWorkerShuttingDownHandsItsJobBackAtOnce) {
  RedisJobEngine engine(options());
  ApiRouter router(engine);
  auto gate = std::make_shared<Gate>();
  auto first = RedisWorkers::start(options(), 1, fake_stages({.frames = 6, .gate = gate}));
  ASSERT_TRUE(first);
  const std::string id = json::parse(post(router, photo_form()).text)["job_id"];
  while (field(key("job", id), "deliveries") != "1")
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // reset waits for the worker to end, and the worker is held at the gate. Calling it on its own
  // thread, then opening the gate 50 ms later, lets the stage return and meet the stop.
  std::thread closer([&] { first->reset(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  gate->open();  // the stage returns; the pipeline sees the stop at its next check
  closer.join();
  EXPECT_EQ(field(key("job", id), "deliveries"), "0");  // the handed-back try does not count

  auto second = RedisWorkers::start(options(), 1, fake_stages());
  ASSERT_TRUE(second);
  EXPECT_EQ(wait_final(router, id)["status"], "COMPLETED");
  // The second worker's full run is the one counted, so the total stays at 1.
  EXPECT_EQ(field(key("job", id), "deliveries"), "1");
  EXPECT_EQ(exists(key("photo", id)), 0);
}

// Several worker threads of one process, and several request threads of one node, at once:
// each job is taken by one thread, rendered once and stored under its own id.
TEST_F(RedisEngineTest, WorkerThreadsRenderJobsSideBySide) {
  RedisJobEngine engine(options());
  ApiRouter router(engine);
  auto gate = std::make_shared<Gate>();
  // Shared across the three worker threads, it counts how many cut-outs have started.
  auto cut = std::make_shared<std::atomic<int>>(0);
  constexpr int kThreads = 3;
  auto workers = RedisWorkers::start(
      options(), kThreads,
      fake_stages({.frames = 4, .gate = gate, .cutout_runs = cut, .frames_show_scene = true}));
  ASSERT_TRUE(workers);

  // Photos of different sizes, so no job can lean on another's cut-out.
  std::vector<std::string> ids(5);
  {
    std::vector<std::jthread> senders;
    for (std::size_t i = 0; i < ids.size(); ++i)
      senders.emplace_back([&, i] {
        // Sides 48, 56, 64, 72 and 80, so no two photos are the same.
        const int side = 48 + 8 * static_cast<int>(i);
        const auto answer =
            post(router, form_body(studio_form(as_text(encode_png(test_picture(side, side))))));
        EXPECT_EQ(answer.status, 202) << answer.text;
        ids[i] = json::parse(answer.text).value("job_id", "");
      });
  }
  // Every thread holds a job at the same time, each stopped in its cut-out.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Waits until all three threads are inside their cut-outs, held by the gate, while the other two
  // jobs stay queued.
  while (cut->load() < kThreads && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(cut->load(), kThreads);
  std::string cancelled;
  // Picks a job that a worker has already taken, so the cancel hits a running job rather than a
  // queued one.
  for (const auto& id : ids)
    if (cancelled.empty() && field(key("job", id), "deliveries") == "1") cancelled = id;
  ASSERT_FALSE(cancelled.empty());
  ASSERT_TRUE(engine.cancel(cancelled));
  gate->open();

  std::set<std::string> videos;
  for (const auto& id : ids) {
    const json job = wait_final(router, id);
    EXPECT_EQ(field(key("job", id), "deliveries"), "1") << id;
    if (id == cancelled) {
      EXPECT_EQ(job["code"], "cancelled");
      continue;
    }
    EXPECT_EQ(job["status"], "COMPLETED") << job.dump();
    const auto video = get(router, "/api/jobs/" + id + "/download");
    ASSERT_EQ(video.status, 200) << video.text;
    videos.insert(std::string(video.body()));
  }
  // With frames_show_scene, each video reflects its own photo, so four distinct bodies show that
  // no two jobs shared a render.
  EXPECT_EQ(videos.size(), ids.size() - 1) << "two jobs got the same video";
  // Five cut-outs mean each job was cut once, the cancelled one included, since it was already
  // inside its cut-out when cancelled.
  EXPECT_EQ(cut->load(), static_cast<int>(ids.size()));
  workers->reset();
  EXPECT_EQ(field("enginetest:stats", "completed"), std::to_string(ids.size() - 1));
  EXPECT_EQ(field("enginetest:stats", "failed"), "1");
}

}  // namespace
}  // namespace morlix::render::redis
