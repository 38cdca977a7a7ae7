/*
 * Maps a job status or notice to a fixed English line; neither function looks at anything but its
 * argument.
 */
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
      // Failed breaks out to the fallback line below, which also answers any value outside the
      // listed cases.
      break;
  }
  return "The video could not be made.";
}

std::string_view notice_message(JobNotice notice) {
  switch (notice) {
    case JobNotice::renderer_lost:
      break;
  }
  return "The renderer working on this video stopped. Another renderer will take it over and "
         "start it again...";
}

}  // namespace morlix::render::core
