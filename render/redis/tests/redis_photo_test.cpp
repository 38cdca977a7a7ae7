// Photos sent ahead on the Redis road, two API nodes and two workers against a real
// redis-server: one cut-out per photo, used by a job submitted on the other node; a worker
// that dies mid cut-out loses the task to another; ids that are gone answer photo_expired.
#include <gtest/gtest.h>

#include <atomic>
#include <nlohmann/json.hpp>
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

using core::ApiRequest;
using core::ApiResponse;
using core::ApiRouter;
using nlohmann::json;
using namespace morlix::render::testing;
using namespace std::chrono_literals;

// Builds a plain text field: no file name (nullopt) and an empty content type, unlike the file
// fields written inline as {name, bytes, file name, type}.
FormField field(std::string name, std::string value) {
  return {std::move(name), std::move(value), std::nullopt, ""};
}

// Sends the form as a multipart POST, with the body from form_body and the Content-Type from
// form_content_type, so header and body come from the same helpers.
ApiResponse post(ApiRouter& router, const std::string& path, const std::vector<FormField>& form) {
  const std::string body = form_body(form);
  return router.handle(ApiRequest{"POST", path, {{"Content-Type", form_content_type()}}, body});
}
ApiResponse get(ApiRouter& router, const std::string& path) {
  return router.handle(ApiRequest{"GET", path, {}, {}});
}
// Polls every 5 ms for up to 30 s and returns the first reply whose status is one of ends; a reply
// without a status reads as "" and keeps waiting. On timeout it records a failure and still
// returns the last reply, so the caller's checks print what was seen.
json wait_for(ApiRouter& router, const std::string& path, const std::vector<std::string>& ends) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  json last;
  while (std::chrono::steady_clock::now() < deadline) {
    last = json::parse(get(router, path).text);
    for (const auto& end : ends)
      if (last.value("status", "") == end) return last;
    std::this_thread::sleep_for(5ms);
  }
  ADD_FAILURE() << path << " never ended: " << last.dump();
  return last;
}
// Both id readers check for 202 and fall back to an empty id when the field is missing, so a
// refused request fails the later checks too.
std::string photo_id_of(const ApiResponse& answer) {
  EXPECT_EQ(answer.status, 202) << answer.text;
  return json::parse(answer.text).value("photo_id", "");
}
std::string job_id_of(const ApiResponse& answer) {
  EXPECT_EQ(answer.status, 202) << answer.text;
  return json::parse(answer.text).value("job_id", "");
}

// Each test has its own redis-server; the 1 s lease keeps takeovers of silent consumers within the
// tests' waits.
class RedisPhotoTest : public ::testing::Test {
 protected:
  void SetUp() override { core::set_log_sink({}); }
  RedisJobOptions options() {
    RedisJobOptions made;
    made.endpoint = server.endpoint();
    made.prefix = "phototest";
    made.lease = 1s;
    return made;
  }
  // Every fake stage set built here shares the one runs counter, so cut-out runs are counted
  // across all workers and the in-process service together.
  FakeSetup counted() {
    FakeSetup setup;
    setup.frames = 8;
    setup.frames_show_scene = true;
    setup.cutout_runs = runs;
    return setup;
  }

  RedisClient client() { return RedisClient(server.endpoint()); }

  testing::RedisServer server;
  std::shared_ptr<std::atomic<int>> runs = std::make_shared<std::atomic<int>>(0);
};

TEST_F(RedisPhotoTest, OneCutOutServesJobsOnEveryNode) {
  RedisJobEngine node_a(options());
  RedisJobEngine node_b(options());
  ApiRouter a(node_a);
  ApiRouter b(node_b);
  auto first = RedisWorkers::start(options(), 1, fake_stages(counted()));
  auto second = RedisWorkers::start(options(), 1, fake_stages(counted()));
  ASSERT_TRUE(first && second);

  const std::string photo = as_text(encode_png(test_picture(900, 300)));
  std::vector<std::string> ids(4);
  // Four uploads of the same bytes run at once, odd i on node a and even i on node b; all must get
  // one photo id and one cut-out run.
  std::vector<std::jthread> senders;
  for (std::size_t i = 0; i < ids.size(); ++i)
    senders.emplace_back([&, i] {
      ids[i] =
          photo_id_of(post(i % 2 ? a : b, "/api/photos", {{"file", photo, "p.png", "image/png"}}));
    });
  // Clearing the jthreads joins them, so every upload has finished before ids is read.
  senders.clear();
  for (const auto& id : ids) ASSERT_EQ(id, ids[0]);
  const json ready = wait_for(b, "/api/photos/" + ids[0], {"READY", "FAILED"});
  EXPECT_EQ(ready["status"], "READY");
  EXPECT_EQ(ready["verdict"], "ok");
  EXPECT_EQ(runs->load(), 1);

  const auto preview = get(a, "/api/photos/" + ids[0] + "/silhouette");
  ASSERT_EQ(preview.status, 200) << preview.text;
  EXPECT_EQ(preview.content_type, "image/png");
  // A PNG file starts with one byte and then the letters PNG, so bytes 1 to 3 show the preview is
  // a PNG.
  EXPECT_EQ(preview.body().substr(1, 3), "PNG");

  // The job names the photo on the other node; a second one sends the file itself.
  const std::vector<FormField> choices = {field("name", "ALEX"), field("theme", "gold")};
  auto named_form = choices;
  named_form.push_back(field("photo_id", ids[0]));
  auto file_form = choices;
  file_form.push_back({"file", photo, "p.png", "image/png"});
  // named reaches node a with only the photo id, sent uploads the file to node b; each is then
  // polled on the other node.
  const std::string named = job_id_of(post(a, "/api/jobs", named_form));
  const std::string sent = job_id_of(post(b, "/api/jobs", file_form));
  EXPECT_EQ(wait_for(b, "/api/jobs/" + named, {"COMPLETED", "FAILED"})["status"], "COMPLETED");
  EXPECT_EQ(wait_for(a, "/api/jobs/" + sent, {"COMPLETED", "FAILED"})["status"], "COMPLETED");
  EXPECT_EQ(runs->load(), 1) << "a job ran the model again";

  // And the in-process road renders the very same frames from the file.
  auto in_process = core::JobService::start({}, fake_stages(counted()));
  ASSERT_TRUE(in_process);
  ApiRouter local(**in_process);
  const std::string local_job = job_id_of(post(local, "/api/jobs", file_form));
  ASSERT_EQ(wait_for(local, "/api/jobs/" + local_job, {"COMPLETED", "FAILED"})["status"],
            "COMPLETED");
  // The in-process download is the reference: both Redis jobs must give the same bytes.
  const std::string expected(get(local, "/api/jobs/" + local_job + "/download").body());
  EXPECT_EQ(get(a, "/api/jobs/" + named + "/download").body(), expected);
  EXPECT_EQ(get(b, "/api/jobs/" + sent + "/download").body(), expected);
}

TEST_F(RedisPhotoTest, ACutOutWhoseWorkerDiedIsTakenOver) {
  RedisJobEngine node(options());
  ApiRouter api(node);
  // Created before the photo is queued, as a running deployment has it.
  RedisClient raw(server.endpoint());
  // The group starts at id 0 and MKSTREAM creates the stream, so the photo task queued next is
  // delivered by the read below.
  ASSERT_TRUE(raw.command({"XGROUP", "CREATE", "phototest:photos", "workers", "0", "MKSTREAM"}));
  const std::string id = photo_id_of(
      post(api, "/api/photos", {{"file", as_text(encode_png(test_picture(64, 64))), "p.png", ""}}));
  // A worker takes the task and dies without a word.
  auto taken = raw.command({"XREADGROUP", "GROUP", "workers", "dead-worker", "COUNT", "1",
                            "STREAMS", "phototest:photos", ">"});
  // The read with ">" hands the task to dead-worker, which never acknowledges it, so it stays
  // pending and the photo stays PENDING.
  ASSERT_TRUE(taken);
  ASSERT_EQ(ReplyView(taken->get()).size(), 1u) << "the task was not in the stream";
  EXPECT_EQ(json::parse(get(api, "/api/photos/" + id).text)["status"], "PENDING");

  // The real worker starts only now, so it can get the task only by taking it from dead-worker
  // after the lease; runs is 1 because the dead consumer never ran the fake cut-out.
  auto workers = RedisWorkers::start(options(), 1, fake_stages(counted()));
  ASSERT_TRUE(workers);
  EXPECT_EQ(wait_for(api, "/api/photos/" + id, {"READY", "FAILED"})["status"], "READY");
  EXPECT_EQ(runs->load(), 1);
}

TEST_F(RedisPhotoTest, PhotosThatAreGoneAnswerPhotoExpired) {
  RedisJobOptions short_lived = options();
  // Results live 700 ms; the 1200 ms sleep below outlasts that.
  short_lived.result_ttl = 700ms;
  RedisJobEngine node(short_lived);
  ApiRouter api(node);
  auto workers = RedisWorkers::start(short_lived, 1, fake_stages(counted()));
  ASSERT_TRUE(workers);
  const std::string id = photo_id_of(
      post(api, "/api/photos", {{"file", as_text(encode_png(test_picture(64, 64))), "p.png", ""}}));
  ASSERT_EQ(wait_for(api, "/api/photos/" + id, {"READY", "FAILED"})["status"], "READY");
  std::this_thread::sleep_for(1200ms);
  // An expired id and a 64-character id never issued must answer alike: 404 photo_expired for the
  // status, the silhouette and a job naming the photo.
  for (const std::string& gone : {id, std::string(64, 'b')}) {
    for (const std::string& path : {"/api/photos/" + gone, "/api/photos/" + gone + "/silhouette"}) {
      const auto answer = get(api, path);
      EXPECT_EQ(answer.status, 404) << path;
      EXPECT_EQ(json::parse(answer.text)["code"], "photo_expired") << path;
    }
    const auto job = post(api, "/api/jobs", {field("photo_id", gone), field("name", "ALEX")});
    EXPECT_EQ(job.status, 404) << job.text;
    EXPECT_EQ(json::parse(job.text)["code"], "photo_expired");
  }
  // Nothing of the photo is left behind.
  auto left = client().command({"KEYS", "phototest:pho:*"});
  ASSERT_TRUE(left);
  EXPECT_EQ(ReplyView(left->get()).size(), 0u);
}

}  // namespace
}  // namespace morlix::render::redis
