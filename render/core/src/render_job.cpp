#include "morlix/render/core/render_job.hpp"

namespace morlix::render::core {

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
      break;
  }
  return "The video could not be made.";
}

}  // namespace morlix::render::core
