// Photos sent ahead of their jobs on the in-process road: one cut-out per distinct photo,
// jobs that reuse it render the same video, and ids that are gone answer photo_expired.
#include <gtest/gtest.h>
#include <png.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <thread>

#include "fake_stages.hpp"
#include "form_body.hpp"
#include "morlix/render/core/api_router.hpp"
#include "morlix/render/core/event_log.hpp"
#include "morlix/render/core/photo_cache.hpp"
#include "morlix/render/core/png_encode.hpp"

namespace morlix::render::core {
namespace {

using namespace morlix::render::testing;
using namespace std::chrono_literals;
using nlohmann::json;

// A plain text form field with no file name and no content type.
FormField field(std::string name, std::string value) {
  return {std::move(name), std::move(value), std::nullopt, ""};
}

// Each test starts a JobService with fake stages and sends requests through an ApiRouter built on
// it, so start must run before any request.
class PhotoRouterTest : public ::testing::Test {
 protected:
  void SetUp() override { set_log_sink({}); }
  void start(JobServiceOptions options = {}, FakeSetup setup = {}) {
    auto made = JobService::start(std::move(options), fake_stages(std::move(setup)));
    // ASSERT returns only from start, so a failed start leaves service and router null for the
    // rest of the test.
    ASSERT_TRUE(made) << made.error().detail;
    service = std::move(*made);
    router = std::make_unique<ApiRouter>(*service);
  }
  // Every POST is sent as a multipart form, with the matching Content-Type header.
  ApiResponse post(const std::string& path, const std::vector<FormField>& fields) {
    const std::string body = form_body(fields);
    return router->handle(ApiRequest{"POST", path, {{"Content-Type", form_content_type()}}, body});
  }
  ApiResponse post_photo(const std::string& photo) {
    return post("/api/photos", {{"file", photo, "photo.png", "image/png"}});
  }
  ApiResponse get(const std::string& path) {
    return router->handle(ApiRequest{"GET", path, {}, {}});
  }
  // Polls every millisecond until the photo leaves PENDING or 60 s pass. On timeout it returns the
  // last PENDING state, so the caller's check fails instead of hanging.
  json wait_photo(const std::string& id) {
    const auto give_up = std::chrono::steady_clock::now() + 60s;
    while (true) {
      const auto answer = get("/api/photos/" + id);
      EXPECT_EQ(answer.status, 200) << answer.text;
      json state = json::parse(answer.text);
      if (state["status"] != "PENDING" || std::chrono::steady_clock::now() > give_up) return state;
      std::this_thread::sleep_for(1ms);
    }
  }
  // Same polling for a job, ending at COMPLETED or FAILED, or after 60 s.
  json wait_job(const std::string& id) {
    const auto give_up = std::chrono::steady_clock::now() + 60s;
    while (true) {
      const auto answer = get("/api/jobs/" + id);
      EXPECT_EQ(answer.status, 200) << answer.text;
      json job = json::parse(answer.text);
      if (job["status"] == "COMPLETED" || job["status"] == "FAILED" ||
          std::chrono::steady_clock::now() > give_up)
        return job;
      std::this_thread::sleep_for(1ms);
    }
  }
  // Gives the job id from the answer, or an empty string when job_id is missing.
  std::string job_with(const std::vector<FormField>& fields) {
    const auto answer = post("/api/jobs", fields);
    EXPECT_EQ(answer.status, 202) << answer.text;
    return json::parse(answer.text).value("job_id", "");
  }

  std::unique_ptr<JobService> service;
  std::unique_ptr<ApiRouter> router;
};

// Decodes PNG bytes to RGBA with libpng's simplified API. If either read step fails it returns an
// empty image, so the size checks that follow fail instead of reading past the buffer.
RgbaImage decode_png(std::string_view bytes) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  RgbaImage out;
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) return out;
  png.format = PNG_FORMAT_RGBA;
  out.width = static_cast<int>(png.width);
  out.height = static_cast<int>(png.height);
  out.pixels.resize(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, out.pixels.data(), 0, nullptr)) out = {};
  png_image_free(&png);
  return out;
}

TEST_F(PhotoRouterTest, SameBytesMakeOneCutOutForEveryRequestAndJob) {
  auto gate = std::make_shared<Gate>();
  auto runs = std::make_shared<std::atomic<int>>(0);
  JobServiceOptions options;
  options.workers = 3;
  FakeSetup setup;
  setup.gate = gate;
  setup.cutout_runs = runs;
  start(options, setup);
  // The gate holds the fake stages, so nothing finishes until it is opened below.
  const std::string photo = as_text(encode_png(test_picture(1200, 600)));

  // Several studios send the same photo at once, and jobs name it or send it again.
  std::vector<std::string> ids(4);
  // Four threads post the same bytes at once. Clearing senders joins every jthread, so all ids are
  // filled before they are compared.
  std::vector<std::jthread> senders;
  for (auto& id : ids)
    senders.emplace_back([&] {
      const auto answer = post_photo(photo);
      EXPECT_EQ(answer.status, 202) << answer.text;
      id = json::parse(answer.text).value("photo_id", "");
    });
  senders.clear();
  for (const auto& id : ids) EXPECT_EQ(id, ids[0]);
  // Equal bytes must give one id, 64 characters long.
  ASSERT_EQ(ids[0].size(), 64u);
  const std::string by_id = job_with({field("photo_id", ids[0]), field("name", "ALEX")});
  const std::string by_file = job_with(studio_form(photo));
  // Both jobs are queued while the photo is still PENDING behind the closed gate.
  EXPECT_EQ(json::parse(get("/api/photos/" + ids[0]).text)["status"], "PENDING");
  gate->open();

  const json state = wait_photo(ids[0]);
  EXPECT_EQ(state["status"], "READY");
  EXPECT_EQ(state["verdict"], "ok");
  EXPECT_TRUE(state["error"].is_null());
  EXPECT_EQ(wait_job(by_id)["status"], "COMPLETED");
  EXPECT_EQ(wait_job(by_file)["status"], "COMPLETED");
  // Four posts and two jobs share one photo, so the cut-out counter must read exactly 1.
  EXPECT_EQ(runs->load(), 1) << "the model ran more than once for one photo";

  // The preview: at most 512 px long, black where the subject is, clear elsewhere.
  const auto silhouette = get("/api/photos/" + ids[0] + "/silhouette");
  ASSERT_EQ(silhouette.status, 200) << silhouette.text;
  EXPECT_EQ(silhouette.content_type, "image/png");
  const RgbaImage preview = decode_png(silhouette.body());
  ASSERT_EQ(preview.width, 512);
  // 1200 x 600 scaled to a longest side of 512 gives 512 x 256.
  ASSERT_EQ(preview.height, 256);
  const auto at = [&](int x, int y) {
    return &preview.pixels[static_cast<std::size_t>(y * 512 + x) * 4];
  };
  // The centre pixel is opaque black and a pixel near the corner is fully transparent.
  EXPECT_EQ(at(256, 128)[3], 255);
  EXPECT_EQ(at(256, 128)[0], 0);
  EXPECT_EQ(at(10, 10)[3], 0);
}

TEST_F(PhotoRouterTest, AJobNamingAPhotoRendersWhatAJobSendingItRenders) {
  FakeSetup setup;
  setup.frames = 8;
  setup.frames_show_scene = true;
  start({}, setup);
  // A transparent corner: the clean-up the video uses must be in the stored mask too.
  RgbaImage picture = test_picture(96, 64);
  // Alpha is cleared in the top-left 40 x 20 block of the 96 x 64 picture; pixel (x, y) starts at
  // byte (y * 96 + x) * 4, and + 3 is its alpha.
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x) picture.pixels[static_cast<std::size_t>(y * 96 + x) * 4 + 3] = 0;
  const std::string photo = as_text(encode_png(picture));
  const std::string photo_id = json::parse(post_photo(photo).text)["photo_id"];
  ASSERT_EQ(wait_photo(photo_id)["status"], "READY");

  // For each format, one job sends the file and one names the stored photo, and their downloads
  // must match byte for byte.
  for (const std::string format : {"landscape", "portrait"}) {
    std::vector<FormField> choices = {field("name", "ALEX"), field("theme", "neon"),
                                      field("format", format)};
    auto with_file = choices;
    with_file.push_back({"file", photo, "photo.png", "image/png"});
    auto with_id = choices;
    with_id.push_back(field("photo_id", photo_id));
    const std::string a = job_with(with_file);
    const std::string b = job_with(with_id);
    ASSERT_EQ(wait_job(a)["status"], "COMPLETED");
    const json named = wait_job(b);
    ASSERT_EQ(named["status"], "COMPLETED");
    const auto video_a = get("/api/jobs/" + a + "/download");
    const auto video_b = get("/api/jobs/" + b + "/download");
    EXPECT_EQ(video_a.body(), video_b.body()) << format;
    // With 8 fake frames the download is 4 + 8 = 12 bytes.
    EXPECT_EQ(video_a.body().size(), 4u + 8u);
  }
}

TEST_F(PhotoRouterTest, UnknownAndExpiredPhotosAnswerPhotoExpired) {
  auto now = std::make_shared<std::atomic<long long>>(0);
  JobServiceOptions options;
  options.result_ttl = 10min;
  // The service clock reads a shared count of seconds, so the test moves time by adding to it from
  // outside.
  options.clock = [now] { return Clock::time_point(std::chrono::seconds(now->load())); };
  start(options);
  const std::string photo_id =
      json::parse(post_photo(as_text(encode_png(test_picture(32, 32)))).text)["photo_id"];
  ASSERT_EQ(wait_photo(photo_id)["status"], "READY");
  *now += 9 * 60;  // used within its time: kept, and kept for another ten minutes
  EXPECT_EQ(get("/api/photos/" + photo_id).status, 200);
  *now += 9 * 60;
  EXPECT_EQ(get("/api/photos/" + photo_id + "/silhouette").status, 200);
  *now += 11 * 60;

  // The expired id, a well-formed id of 64 'a' never sent, and a malformed id must all answer
  // alike. Each gives 404 with code photo_expired for the state, the silhouette and a job naming
  // it.
  const std::string never_sent(64, 'a');
  for (const std::string& id : {photo_id, never_sent, std::string("not-an-id")}) {
    for (const std::string& path : {"/api/photos/" + id, "/api/photos/" + id + "/silhouette"}) {
      const auto answer = get(path);
      EXPECT_EQ(answer.status, 404) << path;
      EXPECT_EQ(json::parse(answer.text)["code"], "photo_expired") << path;
    }
    const auto job = post("/api/jobs", {field("photo_id", id), field("name", "ALEX")});
    EXPECT_EQ(job.status, 404) << id;
    EXPECT_EQ(json::parse(job.text)["code"], "photo_expired") << id;
  }
}

TEST_F(PhotoRouterTest, RefusesAPhotoWithTheWordsAJobWouldGet) {
  start();
  // Bytes that are not a picture are refused at once with the status, code and detail a job
  // sending them would get. A picture with no subject is accepted and fails later.
  const std::vector<std::pair<std::string, int>> photos = {
      {"not a picture at all", 400},
      {as_text(encode_png(test_picture(32, 32, false))), 200},  // accepted, then no subject
  };
  for (const auto& [photo, status] : photos) {
    const auto ahead = post_photo(photo);
    if (status == 400) {
      const auto as_job = post("/api/jobs", studio_form(photo));
      EXPECT_EQ(ahead.status, as_job.status);
      EXPECT_EQ(json::parse(ahead.text)["code"], json::parse(as_job.text)["code"]);
      EXPECT_EQ(json::parse(ahead.text)["detail"], json::parse(as_job.text)["detail"]);
      continue;
    }
    ASSERT_EQ(ahead.status, 202) << ahead.text;
    const std::string photo_id = json::parse(ahead.text)["photo_id"];
    const json state = wait_photo(photo_id);
    // The job naming a failed photo fails with the photo's own code and detail, and its silhouette
    // answers 422.
    EXPECT_EQ(state["status"], "FAILED");
    EXPECT_EQ(state["error"]["code"], "no_subject");
    const std::string by_id = job_with({field("photo_id", photo_id)});
    const json failed = wait_job(by_id);
    EXPECT_EQ(failed["code"], "no_subject");
    EXPECT_EQ(failed["error"], state["error"]["detail"]);
    EXPECT_EQ(get("/api/photos/" + photo_id + "/silhouette").status, 422);
  }
}

TEST_F(PhotoRouterTest, JobsRefusedByAFullQueueLeaveNoPhotoWaiting) {
  auto gate = std::make_shared<Gate>();
  JobServiceOptions options;
  options.queue_capacity = 2;
  FakeSetup setup;
  setup.gate = gate;
  start(options, setup);
  // One job runs (held at the gate), two wait, and every further one is refused.
  int refused = 0;
  for (int i = 0; i < 8; ++i) {
    // Each photo has its own width, so no two jobs share a cut-out.
    const auto answer =
        post("/api/jobs", studio_form(as_text(encode_png(test_picture(20 + i, 20)))));
    refused += answer.status == 503 ? 1 : 0;
  }
  EXPECT_GE(refused, 4);
  // The refused photos hold no place: someone else's photo is still taken.
  const auto ahead = post_photo(as_text(encode_png(test_picture(40, 40))));
  EXPECT_EQ(ahead.status, 202) << ahead.text;
  // Opening the gate lets the held stages return.
  gate->open();
}

TEST(PhotoCache, DropsTheLeastRecentlyUsedFinishedPhotosAtItsCap) {
  // a, b and c are 3,000 bytes each. Reading a's state makes it more recent than b, so b is the
  // one dropped when c is finished.
  PhotoCache cache({std::chrono::hours(1), 10'000, 2});
  const auto bytes = [](std::size_t n) {
    return std::make_shared<const std::vector<std::uint8_t>>(n, 7);
  };
  // finish claims the photo for its cut-out run and publishes an ok 10 x 10 mask, which moves it
  // out of pending.
  const auto finish = [&](const std::string& id) {
    ASSERT_TRUE(cache.claim(id));
    cache.publish(
        id,
        PhotoCutout{std::make_shared<const Mask>(Mask{10, 10, std::vector<std::uint8_t>(100)}),
                    CutoutVerdict::ok},
        {});
  };
  ASSERT_TRUE(cache.add("a", bytes(3000)));
  finish("a");
  ASSERT_TRUE(cache.add("b", bytes(3000)));
  finish("b");
  ASSERT_TRUE(cache.state("a"));  // a is now the more recently used
  ASSERT_TRUE(cache.add("c", bytes(3000)));
  finish("c");
  EXPECT_TRUE(cache.state("a"));
  EXPECT_TRUE(cache.state("c"));
  EXPECT_EQ(cache.state("b").error().code, ErrorCode::photo_expired);
  EXPECT_LE(cache.held_bytes(), 10'000u);

  // Photos still waiting for their cut-out are never dropped; past their number, 503.
  ASSERT_TRUE(cache.add("d", bytes(3000)));
  ASSERT_TRUE(cache.add("e", bytes(3000)));
  // With d and e still pending, f is refused with queue_full and 503 even at 10 bytes, and neither
  // pending photo is dropped to make room.
  const auto refused = cache.add("f", bytes(10));
  ASSERT_FALSE(refused);
  EXPECT_EQ(http_status(refused.error().code), 503);
  EXPECT_EQ(refused.error().code, ErrorCode::queue_full);
  EXPECT_EQ(cache.state("d")->status, PhotoStatus::pending);
  EXPECT_EQ(cache.state("e")->status, PhotoStatus::pending);
}

TEST(PhotoCache, ForgetsACutOutThatFailedByOurFault) {
  PhotoCache cache({});
  ASSERT_TRUE(cache.add("a", std::make_shared<const std::vector<std::uint8_t>>(10, 1)));
  ASSERT_TRUE(cache.claim("a"));
  // claim succeeds once per photo, so a second caller cannot start a second cut-out.
  EXPECT_FALSE(cache.claim("a")) << "claimed twice";
  // A cut-out that fails with shutting_down is not kept as a result, so the id then reads as
  // photo_expired.
  cache.publish("a", fail(ErrorCode::shutting_down, "closing"), {});
  EXPECT_EQ(cache.state("a").error().code, ErrorCode::photo_expired);
}

TEST(MaskPng, ComesBackByteForByte) {
  Mask mask{37, 23, std::vector<std::uint8_t>(37 * 23)};
  for (std::size_t i = 0; i < mask.alpha.size(); ++i)
    mask.alpha[i] = static_cast<std::uint8_t>(i * 7);
  const auto png = encode_png_gray(mask);
  ASSERT_TRUE(png);
  const auto back = decode_mask_png(*png);
  ASSERT_TRUE(back) << back.error().detail;
  EXPECT_EQ(back->width, 37);
  EXPECT_EQ(back->height, 23);
  EXPECT_EQ(back->alpha, mask.alpha);
}

}  // namespace
}  // namespace morlix::render::core
