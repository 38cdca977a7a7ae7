/*
 * Turns uploaded photo bytes into an encoded video. run_pipeline decodes the photo, gets a cut-out
 * mask, draws a silhouette and prepares the composer. It then takes the sound, which started on
 * its own thread at the outset, and renders and encodes frames on two threads through a
 * FrameRelay. Progress, stage times, frames and audio reach the caller through the
 * PipelineObserver's optional callbacks, and cancel is checked between stages. prepare_photo runs
 * only the decode and the cut-out, then makes a small silhouette preview PNG.
 */
#include "morlix/render/core/pipeline.hpp"

#include <optional>
#include <thread>

#include "band_ticker.hpp"
#include "frame_relay.hpp"
#include "morlix/render/core/event_log.hpp"
#include "morlix/render/core/image_decode.hpp"
#include "morlix/render/core/png_encode.hpp"
#include "morlix/render/core/refusals.hpp"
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
  // The time is reported once, on stop or on destruction, so every return path out of a stage
  // still reports. The observer must outlive the timer.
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
  // Assumes photo.pixels holds 4 bytes per mask pixel, in the same order. The return value says
  // whether any pixel is still foreground, so an all-clear mask means no subject.
  bool any = false;
  const std::size_t count = mask.alpha.size();
  for (std::size_t i = 0; i < count; ++i) {
    if (photo.pixels[i * 4 + 3] < kOpaqueAlpha) mask.alpha[i] = 0;
    any = any || mask.alpha[i] != 0;
  }
  return any;
}

bool is_cancelled(const PipelineObserver& observer) {
  return observer.cancelled && observer.cancelled();
}

// A decode stopped by the service closing may have been stopped by the user's cancel.
std::unexpected<Error> decode_failure(const Error& error, const PipelineObserver& observer) {
  // stop_reason tells a user's cancel apart from a true shutdown.
  if (error.code == ErrorCode::shutting_down) return stop_reason(observer);
  return std::unexpected(error);
}

// A thread body must not let an exception out (that ends the process): it becomes the job's
// failure instead, with the reason in the log only.
template <class Work>
auto catching(std::string_view where, Work&& work) -> decltype(work()) {
  // The fallback error below must convert to the work's own return type.
  try {
    return work();
  } catch (const std::exception& e) {
    log_event("stage_exception", {{"stage", where}, {"what", std::string_view(e.what())}});
  } catch (...) {
    log_event("stage_exception", {{"stage", where}});
  }
  return render_failed_unexpectedly();
}

// What feeding the encoder came to: stopped by a cancel, or the encoder's own verdict.
struct Feed {
  Status pushed;
  bool stopped = false;
};

Feed feed_encoder(VideoEncoder& encoder, FrameRelay& relay, int frames,
                  const PipelineObserver& observer) {
  Feed feed;
  // The loop stops at the first failed push, so pushed holds that failure. A null from take_ready
  // ends the feed without setting stopped.
  for (int index = 0; index < frames && feed.pushed; ++index) {
    if (is_cancelled(observer)) {
      feed.stopped = true;
      break;
    }
    auto frame = relay.take_ready();
    if (!frame) break;
    if (observer.on_frame) observer.on_frame(*frame);
    feed.pushed = encoder.push_frame(*frame);
    // Recycling hands the buffer back for the renderer's take_free.
    relay.recycle(std::move(*frame));
    // Integer progress moves across the band as frames are pushed. For example, if the band ran
    // from 60 to 90 over 100 frames, the 50th frame would report 60 + 30 * 50 / 100 = 75.
    report(observer, JobStatus::rendering_video,
           kVideoFirst + (kFramesLast - kVideoFirst) * (index + 1) / frames);
  }
  return feed;
}

// Finishing the file takes about a quarter of the time the frames took.
Result<std::vector<std::uint8_t>> finish_file(VideoEncoder& encoder,
                                              std::chrono::duration<double> frames_time,
                                              const PipelineObserver& observer) {
  report(observer, JobStatus::rendering_video, kFinishFirst);
  // The ticker is given a quarter of the frames' time as the expected length, so 8 s of frames
  // gives 2 s.
  BandTicker ticker(observer, JobStatus::rendering_video, kFinishFirst, kVideoLast,
                    0.25 * frames_time.count());
  auto video = encoder.finish();
  ticker.stop();
  return video;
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

  // 4 bytes per RGBA pixel, widened to size_t before multiplying. For example, a 1080 by 1920
  // frame gives 8,294,400 bytes per buffer.
  const std::size_t frame_bytes =
      static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height) * 4;
  // The 3 buffers cycle between the renderer (take_free, then publish) and the encoder
  // (take_ready, then recycle).
  FrameRelay relay(3, frame_bytes);
  std::chrono::steady_clock::duration render_time{};
  Status rendered;
  // render_time and rendered are written only by this thread and read only after join.
  std::jthread renderer([&] {
    rendered = catching("render", [&]() -> Status {
      for (int index = 0; index < frames; ++index) {
        auto buffer = relay.take_free();
        // No free buffer means the relay was cancelled. The renderer returns success, and the feed
        // side reports why it stopped.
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
  const Feed feed = feed_encoder(*encoder, relay, frames, observer);
  // The relay is cancelled however the feed ended, so a renderer blocked on a free buffer wakes
  // before the join.
  relay.cancel();
  renderer.join();
  if (observer.on_stage_time) observer.on_stage_time(Stage::render, render_time);
  // A cancel wins, then a render failure, then an encoder failure. A failed renderer cancels the
  // relay, which ends the feed with pushed still successful, so rendered must be checked.
  if (feed.stopped) return stop_reason(observer);
  if (!rendered) return std::unexpected(rendered.error());
  if (!feed.pushed) return std::unexpected(feed.pushed.error());
  // The frames' time is measured from the start of feeding, and it sizes the finish ticker.
  auto video = finish_file(*encoder, std::chrono::steady_clock::now() - frames_start, observer);
  encode_timer.stop();
  if (!video) return std::unexpected(video.error());
  report(observer, JobStatus::rendering_video, kVideoLast);
  return video;
}

Result<RgbaImage> decode_photo(std::span<const std::uint8_t> photo_bytes,
                               const PipelineObserver& observer) {
  StageTimer decode_timer(observer, Stage::decode);
  DecodeGuard decode_guard;
  decode_guard.cancelled = observer.cancelled;
  // The guard lets the decode stop partway when the observer reports a cancel.
  auto photo = decode_image(photo_bytes, kDecodeMaxSide, decode_guard);
  decode_timer.stop();
  if (!photo) return decode_failure(photo.error(), observer);
  return photo;
}

// The sound needs only the name and the choices, so it is made while the model runs. The
// observer hears from the job's thread only: the sound's time is reported when it is taken.
class EarlyAudio {
 public:
  // The sound starts on its own thread only when the composer already knows a frame count.
  // Otherwise take makes the sound on the calling thread.
  EarlyAudio(WorkerStages& stages, const Scene& scene) : stages_(stages), scene_(scene) {
    const int planned_frames = stages.composer->frame_count();
    if (planned_frames > 0)
      thread_ = std::jthread([this, planned_frames] {
        early_.emplace(catching("audio", [&] { return make(planned_frames); }));
      });
  }
  EarlyAudio(const EarlyAudio&) = delete;
  EarlyAudio& operator=(const EarlyAudio&) = delete;

  // Made now when the frame count was not known before composing.
  Result<AudioTrack> take(int frames, const PipelineObserver& observer) {
    if (thread_.joinable()) thread_.join();
    // After the join, an early track is used just as it was made, from planned_frames.
    Result<AudioTrack> audio = early_ ? std::move(*early_) : make(frames);
    if (observer.on_stage_time) observer.on_stage_time(Stage::audio, time_);
    return audio;
  }

 private:
  Result<AudioTrack> make(int frames) {
    const auto start = std::chrono::steady_clock::now();
    auto track = stages_.audio->synthesize(scene_, static_cast<double>(frames) / kVideoFps);
    time_ = std::chrono::steady_clock::now() - start;
    return track;
  }

  WorkerStages& stages_;
  // Held by value, because run_pipeline passes a temporary.
  const Scene scene_;
  std::chrono::steady_clock::duration time_{};
  std::optional<Result<AudioTrack>> early_;
  std::jthread thread_;  // last, so it is joined before anything it touches goes
};

Scene scene_of(const JobChoices& choices) {
  Scene scene;
  scene.name = choices.name;
  scene.theme = choices.theme;
  scene.font_style = choices.font_style;
  scene.lang = choices.lang;
  scene.format = choices.format;
  return scene;
}

// The cut-out from its source, with progress moving on while the model runs.
Result<PhotoCutout> take_cutout(WorkerStages& stages, const RgbaImage& photo,
                                const PipelineObserver& observer, const CutoutSource& source) {
  // A placeholder result that the cut-out below always overwrites.
  Result<PhotoCutout> cutout = fail(ErrorCode::internal, "No cut-out was made.");
  {
    // Without an estimate from the observer, the ticker expects the cut-out to take 2 seconds.
    const double expected =
        observer.expected_cutout_seconds ? observer.expected_cutout_seconds() : 2.0;
    BandTicker ticker(observer, JobStatus::removing_background, kBackgroundFirst + 1,
                      kBackgroundLast, expected);
    // A supplied source replaces cut_photo. Its mask is checked against the photo below, since
    // only cut_photo checks its own mask.
    cutout = source ? source(photo) : cut_photo(stages, photo, observer);
  }
  if (!cutout) return std::unexpected(cutout.error());
  const Mask& mask = *cutout->mask;
  if (mask.width != photo.width || mask.height != photo.height)
    return fail(ErrorCode::internal, "The cut-out mask does not match the photo.");
  return cutout;
}

RgbaImage draw_silhouette(WorkerStages& stages, const RgbaImage& photo, const Mask& mask,
                          const PipelineObserver& observer) {
  StageTimer silhouette_timer(observer, Stage::silhouette);
  return stages.silhouette(photo, mask);
}

Status compose(WorkerStages& stages, const Scene& scene, const PipelineObserver& observer) {
  StageTimer compose_timer(observer, Stage::compose);
  if (auto ok = stages.composer->prepare(scene); !ok) return std::unexpected(ok.error());
  return {};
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

std::unexpected<Error> stop_reason(const PipelineObserver& observer) {
  // Without a user cancel, any stop is reported as a shutdown.
  if (observer.cancelled_by_user && observer.cancelled_by_user())
    return fail(ErrorCode::cancelled, std::string(kCancelledDetail));
  return fail(ErrorCode::shutting_down, "The render service is shutting down. Please try again.");
}

Result<PhotoCutout> cut_photo(WorkerStages& stages, const RgbaImage& photo,
                              const PipelineObserver& observer) {
  StageTimer cut_timer(observer, Stage::cutout);
  auto mask = stages.cutout->cut(photo);
  // The timer stops here, so only the model's run counts as cut-out time.
  cut_timer.stop();
  if (!mask) return std::unexpected(mask.error());
  if (mask->width != photo.width || mask->height != photo.height)
    return fail(ErrorCode::internal, "The cut-out mask does not match the photo.");
  if (!clear_transparent(photo, *mask))
    return fail(ErrorCode::no_subject, "No subject found in the photo.");
  // Without a verdict stage, every cut-out counts as ok.
  const CutoutVerdict verdict = stages.verdict ? stages.verdict(*mask) : CutoutVerdict::ok;
  return PhotoCutout{std::make_shared<const Mask>(std::move(*mask)), verdict};
}

Result<PreparedPhoto> prepare_photo(WorkerStages& stages, std::span<const std::uint8_t> photo_bytes,
                                    const PipelineObserver& observer) {
  auto photo = decode_photo(photo_bytes, observer);
  if (!photo) return std::unexpected(photo.error());
  if (is_cancelled(observer)) return stop_reason(observer);
  auto cutout = cut_photo(stages, *photo, observer);
  if (!cutout) return std::unexpected(cutout.error());
  // The full silhouette is drawn, then shrunk to at most kSilhouettePreviewSide before encoding.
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
  // Started before decoding, so the sound is made alongside the decode and the cut-out. On an
  // early return, the jthread's destructor joins it.
  EarlyAudio sound(stages, scene_of(choices));
  auto photo = decode_photo(photo_bytes, observer);
  if (!photo) return std::unexpected(photo.error());
  report(observer, JobStatus::removing_background, kBackgroundFirst + 1);

  if (is_cancelled(observer)) return stop_reason(observer);
  auto cutout = take_cutout(stages, *photo, observer, source);
  if (!cutout) return std::unexpected(cutout.error());
  const Mask& mask = *cutout->mask;
  report(observer, JobStatus::removing_background, kBackgroundLast);

  if (is_cancelled(observer)) return stop_reason(observer);
  report(observer, JobStatus::generating_silhouette, kSilhouetteFirst);
  const RgbaImage silhouette = draw_silhouette(stages, *photo, mask, observer);
  report(observer, JobStatus::generating_silhouette, kSilhouetteFirst + 5);

  Scene scene = scene_of(choices);
  // The scene points at photo, mask and silhouette. All of them are locals that outlive compose
  // and rendering in this function.
  scene.photo = &*photo;
  scene.mask = &mask;
  scene.silhouette = &silhouette;
  if (auto ok = compose(stages, scene, observer); !ok) return std::unexpected(ok.error());
  report(observer, JobStatus::generating_silhouette, kSilhouetteLast - 4);

  // The frame count is read after compose, which may be the first time it is known.
  Result<AudioTrack> audio = sound.take(stages.composer->frame_count(), observer);
  if (!audio) return std::unexpected(audio.error());
  if (observer.on_audio) observer.on_audio(*audio);
  report(observer, JobStatus::generating_silhouette, kSilhouetteLast);

  if (is_cancelled(observer)) return stop_reason(observer);
  report(observer, JobStatus::rendering_video, kVideoFirst);
  // The frame size comes from the chosen format.
  return render_and_encode(stages, frame_size(scene.format), *audio, observer);
}

}  // namespace morlix::render::core
