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
  // Asked between stages and before every frame; true stops the job (the service is closing).
  std::function<bool()> cancelled;
};

// Alpha below this counts as background, whatever the model thinks.
inline constexpr std::uint8_t kOpaqueAlpha = 128;

Result<std::vector<std::uint8_t>> run_pipeline(WorkerStages& stages,
                                               std::span<const std::uint8_t> photo,
                                               const JobChoices& choices,
                                               const PipelineObserver& observer);

}  // namespace morlix::render::core
