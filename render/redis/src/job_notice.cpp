/*
 * Maps a job notice to the plain English status line other clients see; renderer_lost breaks out
 * to the takeover message.
 */
#include "job_notice.hpp"

namespace morlix::render::redis {

std::string_view notice_message(JobNotice notice) {
  switch (notice) {
    case JobNotice::renderer_lost:
      break;
  }
  return "The renderer working on this video stopped. Another renderer will take it over and "
         "start it again...";
}

}  // namespace morlix::render::redis
