#include "morlix/render/core/render_job.hpp"

namespace morlix::render::core {

std::string_view to_string(JobStatus status) {
  switch (status) {
    case JobStatus::queued:
      return "QUEUED";
    case JobStatus::removing_background:
      return "REMOVING_BACKGROUND";
    case JobStatus::generating_silhouette:
      return "GENERATING_SILHOUETTE";
    case JobStatus::rendering_video:
      return "RENDERING_VIDEO";
    case JobStatus::completed:
      return "COMPLETED";
    case JobStatus::failed:
      return "FAILED";
  }
  return "FAILED";
}

std::string_view stage_message(JobStatus status) {
  switch (status) {
    case JobStatus::queued:
      return "Waiting for a free renderer...";
    case JobStatus::removing_background:
      return "Removing the background...";
    case JobStatus::generating_silhouette:
      return "Generating the silhouette...";
    case JobStatus::rendering_video:
      return "Rendering the video...";
    case JobStatus::completed:
      return "Your video is ready!";
    case JobStatus::failed:
      return "The video could not be made.";
  }
  return "";
}

}  // namespace morlix::render::core
