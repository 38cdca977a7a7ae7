#include "morlix/render/core/pipeline.hpp"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "morlix/render/core/event_log.hpp"
#include "morlix/render/core/image_decode.hpp"
#include "morlix/render/core/png_encode.hpp"
#include "morlix/render/core/scope_exit.hpp"

// GCC 12 sees a free of a non-heap object in std::expected<AudioTrack>'s destructor when it
// is inlined into a thread body; the object is an ordinary heap vector.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
#pragma GCC diagnostic ignored "-Wfree-nonheap-object"
#endif

namespace morlix::render::core {
namespace {

using Seconds = std::chrono::duration<double>;

class StageTimer {
 public:
  StageTimer(const PipelineObserver& observer, Stage stage) : observer_(observer), stage_(stage) {}
  ~StageTimer() { stop(); }
  StageTimer(const StageTimer&) = delete;
  StageTimer& operator=(const StageTimer&) = delete;
  void stop() {
    if (stopped_) return;
    stopped_ = true;
    if (observer_.on_stage_time)
      observer_.on_stage_time(stage_, std::chrono::steady_clock::now() - start_);
  }

 private:
  const PipelineObserver& observer_;
  Stage stage_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  bool stopped_ = false;
};

void report(const PipelineObserver& observer, JobStatus status, int progress) {
  if (observer.on_progress) observer.on_progress(status, progress);
}

// Transparent pixels are background whatever the model saw in them.
bool clear_transparent(const RgbaImage& photo, Mask& mask) {
  bool any = false;
  const std::size_t count = mask.alpha.size();
  for (std::size_t i = 0; i < count; ++i) {
    if (photo.pixels[i * 4 + 3] < kOpaqueAlpha) mask.alpha[i] = 0;
    any = any || mask.alpha[i] != 0;
  }
  return any;
}

// Frames are drawn on a second thread while the encoder takes the previous ones, so drawing
// and encoding overlap. A few buffers circulate between the two.
class FrameRelay {
 public:
  explicit FrameRelay(std::size_t buffers, std::size_t frame_bytes) {
    for (std::size_t i = 0; i < buffers; ++i) free_.emplace_back(frame_bytes);
  }

  // Producer side.
  std::optional<std::vector<std::uint8_t>> take_free() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !free_.empty() || cancelled_; });
    if (cancelled_) return std::nullopt;
    auto buffer = std::move(free_.front());
    free_.pop_front();
    return buffer;
  }
  void publish(std::vector<std::uint8_t> frame) {
    const std::lock_guard lock(mutex_);
    ready_.push_back(std::move(frame));
    changed_.notify_all();
  }

  // Consumer side.
  std::optional<std::vector<std::uint8_t>> take_ready() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !ready_.empty() || cancelled_; });
    if (ready_.empty()) return std::nullopt;
    auto frame = std::move(ready_.front());
    ready_.pop_front();
    return frame;
  }
  void recycle(std::vector<std::uint8_t> buffer) {
    const std::lock_guard lock(mutex_);
    free_.push_back(std::move(buffer));
    changed_.notify_all();
  }
  void cancel() {
    const std::lock_guard lock(mutex_);
    cancelled_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::vector<std::uint8_t>> free_;
  std::deque<std::vector<std::uint8_t>> ready_;
  bool cancelled_ = false;
};

bool is_cancelled(const PipelineObserver& observer) {
  return observer.cancelled && observer.cancelled();
}

// Why a job stopped early: its user cancelled it, or the service is closing.
std::unexpected<Error> stop_reason(const PipelineObserver& observer) {
  if (observer.cancelled_by_user && observer.cancelled_by_user())
    return fail(ErrorCode::cancelled, "The job was cancelled.");
  return fail(ErrorCode::shutting_down, "The render service is shutting down. Please try again.");
}

// The decoder knows only that its caller gave up; the observer knows why.
std::unexpected<Error> decode_failure(const Error& error, const PipelineObserver& observer) {
  if (error.code == ErrorCode::shutting_down) return stop_reason(observer);
  return std::unexpected(error);
}

// A stage that reports no progress of its own (the cut-out, finishing the file) moves the
// progress on a curve towards its band's end, paced by how long the stage is expected to take,
// and never reaches the end before the stage is done: that is reported by the caller.
class BandTicker {
 public:
  BandTicker(const PipelineObserver& observer, JobStatus status, int first, int last,
             double expected_seconds)
      : observer_(observer) {
    if (!observer_.on_progress || last - 1 <= first) return;
    const double expected = std::max(0.2, expected_seconds);
    thread_ = std::jthread([this, status, first, last, expected](std::stop_token stop) {
      const auto start = std::chrono::steady_clock::now();
      int shown = first;
      std::mutex mutex;
      std::unique_lock lock(mutex);
      while (true) {
        wake_.wait_for(lock, stop, std::chrono::milliseconds(100), [] { return false; });
        if (stop.stop_requested()) return;
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // About two thirds of the way at the expected time; the last step only when done.
        const int progress =
            first +
            static_cast<int>((last - 1 - first) * (1.0 - std::exp(-elapsed / expected)) + 0.5);
        if (progress > shown) {
          shown = progress;
          report(observer_, status, progress);
        }
      }
    });
  }
  ~BandTicker() { stop(); }
  BandTicker(const BandTicker&) = delete;
  BandTicker& operator=(const BandTicker&) = delete;
  void stop() {
    if (!thread_.joinable()) return;
    thread_.request_stop();
    thread_.join();
  }

 private:
  const PipelineObserver& observer_;
  std::condition_variable_any wake_;
  std::jthread thread_;
};

// A thread body must not let an exception out (that ends the process): it becomes the job's
// failure instead, with the reason in the log only.
template <class Work>
auto catching(std::string_view where, Work&& work) -> decltype(work()) {
  try {
    return work();
  } catch (const std::exception& e) {
    log_event("stage_exception", {{"stage", where}, {"what", std::string_view(e.what())}});
  } catch (...) {
    log_event("stage_exception", {{"stage", where}});
  }
  return fail(ErrorCode::internal, "The render failed unexpectedly. Please try again.");
}

Result<std::vector<std::uint8_t>> render_and_encode(WorkerStages& stages, FrameSize size,
                                                    const AudioTrack& audio,
                                                    const PipelineObserver& observer) {
  const int frames = stages.composer->frame_count();
  if (frames <= 0) return fail(ErrorCode::internal, "The video has no frames to render.");
  auto encoder = stages.make_encoder();
  if (!encoder) return fail(ErrorCode::internal, "The video encoder is not available.");
  if (auto ok = encoder->open(size.width, size.height, kVideoFps, audio); !ok)
    return std::unexpected(ok.error());

  const std::size_t frame_bytes =
      static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height) * 4;
  FrameRelay relay(3, frame_bytes);
  std::chrono::steady_clock::duration render_time{};
  Status rendered;
  std::jthread renderer([&] {
    rendered = catching("render", [&]() -> Status {
      for (int index = 0; index < frames; ++index) {
        auto buffer = relay.take_free();
        if (!buffer) return {};
        const auto start = std::chrono::steady_clock::now();
        stages.composer->render_frame(index, *buffer);
        render_time += std::chrono::steady_clock::now() - start;
        relay.publish(std::move(*buffer));
      }
      return {};
    });
    if (!rendered) relay.cancel();  // the encoder stops waiting for frames that never come
  });
  // Declared after the renderer, so it runs first on every way out, exceptions included: a
  // renderer waiting for a free buffer is released before it is joined.
  const ScopeExit release_renderer([&] { relay.cancel(); });

  StageTimer encode_timer(observer, Stage::encode);
  const auto frames_start = std::chrono::steady_clock::now();
  Status pushed;
  bool stopped = false;
  for (int index = 0; index < frames && pushed; ++index) {
    if (is_cancelled(observer)) {
      stopped = true;
      break;
    }
    auto frame = relay.take_ready();
    if (!frame) break;
    if (observer.on_frame) observer.on_frame(*frame);
    pushed = encoder->push_frame(*frame);
    relay.recycle(std::move(*frame));
    report(observer, JobStatus::rendering_video,
           kVideoFirst + (kFramesLast - kVideoFirst) * (index + 1) / frames);
  }
  relay.cancel();
  renderer.join();
  if (observer.on_stage_time) observer.on_stage_time(Stage::render, render_time);
  if (stopped) return stop_reason(observer);
  if (!rendered) return std::unexpected(rendered.error());
  if (!pushed) return std::unexpected(pushed.error());
  report(observer, JobStatus::rendering_video, kFinishFirst);
  BandTicker ticker(
      observer, JobStatus::rendering_video, kFinishFirst, kVideoLast,
      0.25 *
          std::chrono::duration<double>(std::chrono::steady_clock::now() - frames_start).count());
  auto video = encoder->finish();
  ticker.stop();
  encode_timer.stop();
  if (!video) return std::unexpected(video.error());
  report(observer, JobStatus::rendering_video, kVideoLast);
  return video;
}

}  // namespace

std::string_view to_string(Stage stage) {
  switch (stage) {
    case Stage::decode:
      return "decode";
    case Stage::cutout:
      return "cutout";
    case Stage::silhouette:
      return "silhouette";
    case Stage::compose:
      return "compose";
    case Stage::audio:
      return "audio";
    case Stage::render:
      return "render";
    case Stage::encode:
      return "encode";
  }
  return "unknown";
}

Result<PhotoCutout> cut_photo(WorkerStages& stages, const RgbaImage& photo,
                              const PipelineObserver& observer) {
  StageTimer cut_timer(observer, Stage::cutout);
  auto mask = stages.cutout->cut(photo);
  cut_timer.stop();
  if (!mask) return std::unexpected(mask.error());
  if (mask->width != photo.width || mask->height != photo.height)
    return fail(ErrorCode::internal, "The cut-out mask does not match the photo.");
  if (!clear_transparent(photo, *mask))
    return fail(ErrorCode::no_subject, "No subject found in the photo.");
  const CutoutVerdict verdict = stages.verdict ? stages.verdict(*mask) : CutoutVerdict::ok;
  return PhotoCutout{std::make_shared<const Mask>(std::move(*mask)), verdict};
}

Result<PreparedPhoto> prepare_photo(WorkerStages& stages, std::span<const std::uint8_t> photo_bytes,
                                    const PipelineObserver& observer) {
  StageTimer decode_timer(observer, Stage::decode);
  DecodeGuard decode_guard;
  decode_guard.cancelled = observer.cancelled;
  auto photo = decode_image(photo_bytes, kDecodeMaxSide, decode_guard);
  decode_timer.stop();
  if (!photo) return decode_failure(photo.error(), observer);
  if (is_cancelled(observer)) return stop_reason(observer);
  auto cutout = cut_photo(stages, *photo, observer);
  if (!cutout) return std::unexpected(cutout.error());
  auto preview =
      silhouette_preview_png(stages.silhouette(*photo, *cutout->mask), kSilhouettePreviewSide);
  if (!preview) return std::unexpected(preview.error());
  return PreparedPhoto{std::move(*cutout), std::move(*preview)};
}

Result<std::vector<std::uint8_t>> run_pipeline(WorkerStages& stages,
                                               std::span<const std::uint8_t> photo_bytes,
                                               const JobChoices& choices,
                                               const PipelineObserver& observer,
                                               const CutoutSource& source) {
  report(observer, JobStatus::removing_background, kBackgroundFirst);

  // The sound needs only the name and the choices, so it is made while the model runs.
  Scene sound_scene;
  sound_scene.name = choices.name;
  sound_scene.theme = choices.theme;
  sound_scene.font_style = choices.font_style;
  sound_scene.lang = choices.lang;
  sound_scene.format = choices.format;
  const int planned_frames = stages.composer->frame_count();
  // The observer hears from this thread only: the sound's time is reported after the join.
  std::chrono::steady_clock::duration audio_time{};
  auto make_audio = [&stages, &audio_time, sound_scene](int frames) {
    const auto start = std::chrono::steady_clock::now();
    auto track = stages.audio->synthesize(sound_scene, static_cast<double>(frames) / kVideoFps);
    audio_time = std::chrono::steady_clock::now() - start;
    return track;
  };
  // Joined on every way out, before anything it reads goes out of scope.
  std::optional<Result<AudioTrack>> early_audio;
  std::jthread audio_thread;
  if (planned_frames > 0)
    audio_thread = std::jthread([&] {
      early_audio.emplace(catching("audio", [&] { return make_audio(planned_frames); }));
    });

  StageTimer decode_timer(observer, Stage::decode);
  DecodeGuard decode_guard;
  decode_guard.cancelled = observer.cancelled;
  auto photo = decode_image(photo_bytes, kDecodeMaxSide, decode_guard);
  decode_timer.stop();
  if (!photo) return decode_failure(photo.error(), observer);
  report(observer, JobStatus::removing_background, kBackgroundFirst + 1);

  if (is_cancelled(observer)) return stop_reason(observer);
  Result<PhotoCutout> cutout = fail(ErrorCode::internal, "No cut-out was made.");
  {
    const double expected =
        observer.expected_cutout_seconds ? observer.expected_cutout_seconds() : 2.0;
    BandTicker ticker(observer, JobStatus::removing_background, kBackgroundFirst + 1,
                      kBackgroundLast, expected);
    cutout = source ? source(*photo) : cut_photo(stages, *photo, observer);
  }
  if (!cutout) return std::unexpected(cutout.error());
  const Mask& mask = *cutout->mask;
  if (mask.width != photo->width || mask.height != photo->height)
    return fail(ErrorCode::internal, "The cut-out mask does not match the photo.");
  report(observer, JobStatus::removing_background, kBackgroundLast);

  if (is_cancelled(observer)) return stop_reason(observer);
  report(observer, JobStatus::generating_silhouette, kSilhouetteFirst);
  StageTimer silhouette_timer(observer, Stage::silhouette);
  const RgbaImage silhouette = stages.silhouette(*photo, mask);
  silhouette_timer.stop();
  report(observer, JobStatus::generating_silhouette, kSilhouetteFirst + 5);

  Scene scene = sound_scene;
  scene.photo = &*photo;
  scene.mask = &mask;
  scene.silhouette = &silhouette;
  StageTimer compose_timer(observer, Stage::compose);
  if (auto ok = stages.composer->prepare(scene); !ok) return std::unexpected(ok.error());
  compose_timer.stop();
  report(observer, JobStatus::generating_silhouette, kSilhouetteLast - 4);

  if (audio_thread.joinable()) audio_thread.join();
  Result<AudioTrack> audio =
      early_audio ? std::move(*early_audio) : make_audio(stages.composer->frame_count());
  if (observer.on_stage_time) observer.on_stage_time(Stage::audio, audio_time);
  if (!audio) return std::unexpected(audio.error());
  if (observer.on_audio) observer.on_audio(*audio);
  report(observer, JobStatus::generating_silhouette, kSilhouetteLast);

  if (is_cancelled(observer)) return stop_reason(observer);
  report(observer, JobStatus::rendering_video, kVideoFirst);
  return render_and_encode(stages, frame_size(scene.format), *audio, observer);
}

}  // namespace morlix::render::core
