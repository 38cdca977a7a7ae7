#pragma once
// One job's road: decode -> cut-out -> silhouette -> compose -> audio -> encode.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "morlix/render/core/job_request.hpp"
#include "morlix/render/core/photo.hpp"
#include "morlix/render/core/render_job.hpp"
#include "morlix/render/result.hpp"
#include "morlix/render/stages.hpp"

namespace morlix::render::core {

// The stage objects one worker thread owns; none of them is shared between threads.
struct WorkerStages {
  std::unique_ptr<Cutout> cutout;
  std::unique_ptr<Composer> composer;
  std::unique_ptr<AudioSynth> audio;
  std::function<RgbaImage(const RgbaImage&, const Mask&)> silhouette;
  std::function<std::unique_ptr<VideoEncoder>()> make_encoder;
  // Judges the cleaned-up mask; without it every cut-out reads `ok`.
  std::function<CutoutVerdict(const Mask&)> verdict;
};
using WorkerStagesFactory = std::function<Result<WorkerStages>()>;

enum class Stage { decode, cutout, silhouette, compose, audio, render, encode };
inline constexpr Stage kAllStages[] = {Stage::decode,  Stage::cutout, Stage::silhouette,
                                       Stage::compose, Stage::audio,  Stage::render,
                                       Stage::encode};
std::string_view to_string(Stage stage);

struct PipelineObserver {
  std::function<void(JobStatus, int)> on_progress;
  std::function<void(Stage, std::chrono::duration<double>)> on_stage_time;
  // For benchmarks: every frame as handed to the encoder, and the sound track.
  std::function<void(std::span<const std::uint8_t>)> on_frame;
  std::function<void(const AudioTrack&)> on_audio;
  // Asked between stages and before every frame; true stops the job (the service is closing,
  // or its user cancelled it).
  std::function<bool()> cancelled;
  // Asked once the job stopped: true when its user cancelled it, so the job reports `cancelled`
  // rather than the service shutting down.
  std::function<bool()> cancelled_by_user;
  // How long a cut-out takes here lately, in seconds: paces the progress while one runs.
  std::function<double()> expected_cutout_seconds;
};

// Alpha below this counts as background, whatever the model thinks.
inline constexpr std::uint8_t kOpaqueAlpha = 128;

// Where a job's cut-out comes from once its photo is decoded: made on the spot, or one made
// earlier for the same photo (waited for while another worker makes it).
using CutoutSource = std::function<Result<PhotoCutout>(const RgbaImage& photo)>;

// The model, the transparent-pixel rule and the verdict: the cut-out as the video uses it.
Result<PhotoCutout> cut_photo(WorkerStages& stages, const RgbaImage& photo,
                              const PipelineObserver& observer);

// A photo's cut-out made ahead of its jobs, with the silhouette preview the studio shows.
struct PreparedPhoto {
  PhotoCutout cutout;
  std::vector<std::uint8_t> silhouette_png;  // at most kSilhouettePreviewSide on a side
};
Result<PreparedPhoto> prepare_photo(WorkerStages& stages, std::span<const std::uint8_t> photo,
                                    const PipelineObserver& observer);

// Without a source the cut-out is made here.
Result<std::vector<std::uint8_t>> run_pipeline(WorkerStages& stages,
                                               std::span<const std::uint8_t> photo,
                                               const JobChoices& choices,
                                               const PipelineObserver& observer,
                                               const CutoutSource& source = {});

}  // namespace morlix::render::core
