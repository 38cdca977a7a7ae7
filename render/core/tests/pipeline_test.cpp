/*
 * Exercises run_pipeline end to end on the fake stages, recording what the PipelineObserver
 * callbacks report. Each test builds its stages from a FakeSetup, then feeds in an encoded test
 * picture and job choices. It inspects either the returned video bytes or the error, together with
 * the recorded progress, stage times and frames. Progress is checked against the bands named by
 * the k constants, whose values one test pins. Other tests cover a slow cut-out, the encoder's
 * finishing step, unusable photos, cancellation, frame sizes per format and masking of transparent
 * pixels.
 */
#include "morlix/render/core/pipeline.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "fake_stages.hpp"

namespace morlix::render::core {
namespace {

using testing::encode_png;
using testing::fake_stages;
using testing::test_picture;

// One on_progress report, paired with the count of on_frame calls taken at that moment, so a test
// can relate the reported progress to how much reached the encoder.
struct Event {
  JobStatus status;
  int progress;
  int frames_done;  // frames handed to the encoder when the progress was reported
};

// Maps a status to the inclusive progress range its reports must stay in; with the pinned values,
// rendering_video gives 35..99. Any other status gets 0..100, so it is effectively unchecked.
std::pair<int, int> band(JobStatus status) {
  switch (status) {
    case JobStatus::removing_background:
      return {kBackgroundFirst, kBackgroundLast};
    case JobStatus::generating_silhouette:
      return {kSilhouetteFirst, kSilhouetteLast};
    case JobStatus::rendering_video:
      return {kVideoFirst, kVideoLast};
    default:
      return {0, 100};
  }
}

TEST(Pipeline, WalksTheStagesInOrderWithinTheirProgressBands) {
  testing::FakeSetup setup;
  setup.frames = 12;
  // fake_stages(setup) returns a factory; calling it builds the stages, which can fail, hence the
  // ASSERT before use.
  auto stages = fake_stages(setup)();
  ASSERT_TRUE(stages);
  std::vector<Event> events;
  std::vector<Stage> timed;
  int frames_seen = 0;
  PipelineObserver observer;
  // frames_seen is read when each report arrives, which is what lets the later loop tie progress
  // to frames.
  observer.on_progress = [&](JobStatus s, int p) { events.push_back({s, p, frames_seen}); };
  observer.on_stage_time = [&](Stage s, auto) { timed.push_back(s); };
  observer.on_frame = [&](auto) { ++frames_seen; };
  const auto video = run_pipeline(*stages, encode_png(test_picture(64, 48)),
                                  {"ALEX", Theme::gold, FontStyle::arcade}, observer);
  ASSERT_TRUE(video) << video.error().detail;

  // The fake encoder writes "MP4:" and the first byte of every frame, in order.
  const std::vector<std::uint8_t> expected = {'M', 'P', '4', ':', 0, 1, 2,  3,
                                              4,   5,   6,   7,   8, 9, 10, 11};
  EXPECT_EQ(*video, expected);
  EXPECT_EQ(frames_seen, 12);

  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front().status, JobStatus::removing_background);
  EXPECT_EQ(events.front().progress, kBackgroundFirst);
  EXPECT_EQ(events.back().status, JobStatus::rendering_video);
  EXPECT_EQ(events.back().progress, kVideoLast);
  for (std::size_t i = 0; i < events.size(); ++i) {
    const auto [low, high] = band(events[i].status);
    EXPECT_GE(events[i].progress, low) << i;
    EXPECT_LE(events[i].progress, high) << i;
    if (i > 0) {
      // Statuses compare in enum order, so an event may stay in its stage or move on but never go
      // back; progress likewise never falls.
      EXPECT_GE(static_cast<int>(events[i].status), static_cast<int>(events[i - 1].status)) << i;
      EXPECT_GE(events[i].progress, events[i - 1].progress) << i;
    }
  }
  for (const JobStatus s : {JobStatus::removing_background, JobStatus::generating_silhouette,
                            JobStatus::rendering_video}) {
    EXPECT_TRUE(std::ranges::any_of(events, [&](const Event& e) { return e.status == s; }))
        << to_string(s);
  }
  // Only presence is checked: every stage in kAllStages must be timed at least once, in any order.
  for (const Stage s : kAllStages)
    EXPECT_NE(std::ranges::find(timed, s), timed.end()) << to_string(s);
  // The studio marks the video stage done at 65: only once every frame is in the encoder.
  for (const Event& e : events) {
    // With 12 frames, a report made before the 12th frame reached on_frame may be at most
    // kFramesLast (64); one at kFinishFirst (65) or above needs all 12.
    if (e.frames_done < setup.frames) {
      EXPECT_LE(e.progress, kFramesLast);
    }
    if (e.progress >= kFinishFirst) {
      EXPECT_EQ(e.frames_done, setup.frames);
    }
  }
  // The frame part must land exactly on 64 rather than jump past it.
  EXPECT_TRUE(
      std::ranges::any_of(events, [](const Event& e) { return e.progress == kFramesLast; }));
}

// The tiles the studio shows are done at 10, 35, 65 and 100; a stage never reports past its own.
TEST(Pipeline, StagesStayInTheBandsTheStudioShows) {
  // The other tests compare against these names, so changing a value here also changes what they
  // accept.
  EXPECT_EQ(kBackgroundFirst, 5);
  EXPECT_EQ(kBackgroundLast, 9);
  EXPECT_EQ(kSilhouetteFirst, 10);
  EXPECT_EQ(kSilhouetteLast, 34);
  EXPECT_EQ(kVideoFirst, 35);
  EXPECT_EQ(kFramesLast, 64);
  EXPECT_EQ(kFinishFirst, 65);
  EXPECT_EQ(kVideoLast, 99);
}

// While the encoder finishes the file the progress keeps rising, but reaches the band's end
// only once the file is done.
TEST(Pipeline, KeepsRisingWhileTheFileIsFinished) {
  testing::FakeSetup setup;
  setup.frames = 4;
  // A 900 ms finish in the fake encoder leaves room for interim reports between 65 and 99.
  setup.finish_time = std::chrono::milliseconds(900);
  auto stages = fake_stages(setup)();
  ASSERT_TRUE(stages);
  std::vector<int> finishing;
  PipelineObserver observer;
  observer.on_progress = [&](JobStatus, int p) {
    if (p >= kFinishFirst) finishing.push_back(p);
  };
  ASSERT_TRUE(run_pipeline(*stages, encode_png(test_picture(32, 32)), {}, observer));
  // At least three reports: 65 first, one or more strictly between, and 99 last.
  ASSERT_GE(finishing.size(), 3u);
  EXPECT_EQ(finishing.front(), kFinishFirst);
  EXPECT_EQ(finishing.back(), kVideoLast);
  EXPECT_TRUE(std::ranges::is_sorted(finishing));
  EXPECT_GT(finishing[finishing.size() - 2], kFinishFirst) << "no rise while finishing";
  EXPECT_LT(finishing[finishing.size() - 2], kVideoLast);
}

TEST(Pipeline, MovesOnAnEstimateWhileACutOutIsMade) {
  auto stages = fake_stages()();
  ASSERT_TRUE(stages);
  std::mutex mutex;
  std::vector<std::pair<int, bool>> seen;  // progress, and whether the cut-out had ended
  // The mutex and atomic flag keep the record consistent should reports come from another thread
  // while the slow cut-out sleeps.
  std::atomic<bool> cut_done{false};
  PipelineObserver observer;
  observer.on_progress = [&](JobStatus status, int p) {
    const std::lock_guard lock(mutex);
    if (status == JobStatus::removing_background) seen.emplace_back(p, cut_done.load());
  };
  // An estimate of 0.2 s against the 900 ms sleep below: the estimate runs out long before the
  // cut-out ends, yet progress must stay below 9 until it does.
  observer.expected_cutout_seconds = [] { return 0.2; };
  // Slower than expected: the bar must rise meanwhile and still wait for the end.
  const CutoutSource slow = [&](const RgbaImage& photo) {
    std::this_thread::sleep_for(std::chrono::milliseconds(900));
    // Delegates to cut_photo on the same stages after the delay, so the mask is the one the
    // pipeline would make itself.
    auto made = cut_photo(*stages, photo, {});
    cut_done = true;
    return made;
  };
  ASSERT_TRUE(run_pipeline(*stages, encode_png(test_picture(32, 32)), {}, observer, slow));
  const std::lock_guard lock(mutex);
  std::vector<int> progress;
  for (const auto& [p, after] : seen) {
    progress.push_back(p);
    if (!after) {
      EXPECT_LT(p, kBackgroundLast) << "the band's end before the cut-out ended";
    }
  }
  EXPECT_TRUE(std::ranges::is_sorted(progress));
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), kBackgroundLast);
  EXPECT_TRUE(std::ranges::any_of(seen, [](const auto& s) {
    // A rise of more than one point above 5, that is to 7 or more, while the cut-out was still
    // running.
    return !s.second && s.first > kBackgroundFirst + 1;
  })) << "no rise while the cut-out ran";
}

// status is the HTTP status expected from http_status; detail is a substring the error's detail
// must contain.
struct FailCase {
  std::string label;
  std::vector<std::uint8_t> photo;
  int status;
  std::string detail;
  ErrorCode code;
};

class PipelineFailure : public ::testing::TestWithParam<FailCase> {};

TEST_P(PipelineFailure, StopsWithAnActionableError) {
  const auto& c = GetParam();
  auto stages = fake_stages()();
  ASSERT_TRUE(stages);
  // Default choices and an empty observer, so the failure can only come from the photo.
  const auto video = run_pipeline(*stages, c.photo, {}, {});
  ASSERT_FALSE(video) << c.label;
  EXPECT_EQ(http_status(video.error().code), c.status) << c.label;
  EXPECT_NE(video.error().detail.find(c.detail), std::string::npos) << video.error().detail;
  EXPECT_EQ(video.error().code, c.code) << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    Table, PipelineFailure,
    ::testing::Values(
        // The model would see a subject, but every pixel is transparent: background.
        FailCase{"transparent subject", encode_png(test_picture(32, 32, true, 0)), 422,
                 "No subject found in the photo.", ErrorCode::no_subject},
        // The model's own finding, passed on as it is.
        FailCase{"nothing in the photo", encode_png(test_picture(32, 32, false)), 422,
                 "No subject found in the photo.", ErrorCode::no_subject},
        FailCase{"not an image", std::vector<std::uint8_t>{'h', 'i'}, 400, "PNG, JPEG or WebP",
                 ErrorCode::photo_unreadable}),
    [](const auto& param_info) {
      // Test names allow only letters, digits and underscores, so "not an image" becomes
      // "not_an_image".
      std::string name;
      for (const char c : param_info.param.label)
        name.push_back(std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
      return name;
    });

// A composer that remembers the mask it was given.
class MaskSpy : public testing::FakeComposer {
 public:
  MaskSpy() : FakeComposer(2) {}
  // Dereferences scene.mask, so the pipeline must pass prepare a scene with a mask; the copy
  // outlives the run for the test to read.
  Status prepare(const Scene& scene) override {
    mask = *scene.mask;
    return FakeComposer::prepare(scene);
  }
  Mask mask;
};

// Every frame the encoder gets has the size of the chosen format, and so does the encoder.
class PipelineFormat : public ::testing::TestWithParam<VideoFormat> {};

TEST_P(PipelineFormat, DrawsAndEncodesFramesOfTheFormatsSize) {
  testing::FakeSetup setup;
  setup.frames = 3;
  auto stages = fake_stages(setup)();
  ASSERT_TRUE(stages);
  std::vector<std::size_t> sizes;
  PipelineObserver observer;
  // Each frame arrives as RGBA bytes, so its size must equal width × height × 4 for the chosen
  // format.
  observer.on_frame = [&](std::span<const std::uint8_t> frame) { sizes.push_back(frame.size()); };
  JobChoices choices{"ALEX", Theme::classic, FontStyle::solid};
  choices.format = GetParam();
  const auto video = run_pipeline(*stages, encode_png(test_picture(64, 48)), choices, observer);
  ASSERT_TRUE(video) << video.error().detail;
  const FrameSize size = frame_size(GetParam());
  EXPECT_EQ(sizes, std::vector<std::size_t>(3, static_cast<std::size_t>(size.width) *
                                                   static_cast<std::size_t>(size.height) * 4));
}

INSTANTIATE_TEST_SUITE_P(Formats, PipelineFormat,
                         ::testing::Values(VideoFormat::landscape, VideoFormat::portrait,
                                           VideoFormat::square));

TEST(Pipeline, ClearsTheMaskWhereThePhotoIsTransparent) {
  auto stages = fake_stages()();
  ASSERT_TRUE(stages);
  auto spy = std::make_unique<MaskSpy>();
  MaskSpy* seen = spy.get();
  // The stages now own the spy; seen stays valid only while stages lives.
  stages->composer = std::move(spy);
  // Left half opaque, right half transparent; the fake model calls every coloured pixel subject.
  RgbaImage photo = test_picture(40, 20);
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 40; ++x) {
      auto* p = &photo.pixels[static_cast<std::size_t>(y * 40 + x) * 4];
      p[0] = 10, p[1] = 20, p[2] = 30;
      // The right half has alpha 40, not 0, so a partly transparent pixel must be cleared too.
      p[3] = x < 20 ? 255 : 40;
    }
  }
  ASSERT_TRUE(run_pipeline(*stages, encode_png(photo), {}, {}));
  ASSERT_EQ(seen->mask.width, 40);
  // Row 5, column 5 lies in the opaque half; column 30 lies in the transparent half.
  EXPECT_EQ(seen->mask.alpha[5 * 40 + 5], 255);
  EXPECT_EQ(seen->mask.alpha[5 * 40 + 30], 0);
}

struct CancelCase {
  std::string label;
  int cancel_after_checks;  // answers "no" this many times, then "yes"
  bool reaches_frames;
  bool by_user = false;  // the job's user cancelled it, rather than the service closing
};

class PipelineCancel : public ::testing::TestWithParam<CancelCase> {};

// Closing the service or cancelling the job must not wait out a whole render: the job stops at
// the next check, and says which of the two stopped it.
TEST_P(PipelineCancel, StopsAtTheNextCheckWithAClearError) {
  testing::FakeSetup setup;
  setup.frames = 40;
  auto stages = fake_stages(setup)();
  ASSERT_TRUE(stages);
  int checks = 0;
  int frames_seen = 0;
  PipelineObserver observer;
  // Counts every check; with cancel_after_checks 2, checks 0 and 1 answer no and the third answers
  // yes.
  observer.cancelled = [&] { return checks++ >= GetParam().cancel_after_checks; };
  // Picks which error the stop reports: the user's cancel or the service shutting down.
  observer.cancelled_by_user = [&] { return GetParam().by_user; };
  observer.on_frame = [&](auto) { ++frames_seen; };
  const auto video = run_pipeline(*stages, encode_png(test_picture(64, 48)),
                                  {"ALEX", Theme::classic, FontStyle::solid}, observer);
  ASSERT_FALSE(video);
  if (GetParam().by_user) {
    EXPECT_EQ(video.error().code, ErrorCode::cancelled);
    EXPECT_EQ(video.error().detail, "The job was cancelled.");
  } else {
    EXPECT_EQ(http_status(video.error().code), 503);
    EXPECT_EQ(video.error().code, ErrorCode::shutting_down);
    EXPECT_NE(video.error().detail.find("shutting down"), std::string::npos);
  }
  // With 40 frames, a stop at a check must leave some frames unsent.
  EXPECT_LT(frames_seen, setup.frames);
  EXPECT_EQ(frames_seen > 0, GetParam().reaches_frames);
}

// The early cases stop before any frame. mid_render says yes at the 13th check, which the
// expectations require to come after frames were sent but before all 40.
INSTANTIATE_TEST_SUITE_P(
    Checks, PipelineCancel,
    ::testing::Values(CancelCase{"before_the_cut_out", 0, false},
                      CancelCase{"before_the_silhouette", 1, false},
                      CancelCase{"before_the_video", 2, false}, CancelCase{"mid_render", 12, true},
                      CancelCase{"by_its_user_before_the_cut_out", 0, false, true},
                      CancelCase{"by_its_user_mid_render", 12, true, true}),
    [](const auto& param_info) { return param_info.param.label; });

}  // namespace
}  // namespace morlix::render::core
