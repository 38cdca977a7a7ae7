#pragma once
// The checks every submit passes before a job is queued, on either road.
#include "morlix/render/core/image_probe.hpp"
#include "morlix/render/core/job_request.hpp"
#include "morlix/render/result.hpp"

namespace morlix::render::core {

struct CheckedSubmit {
  JobChoices choices;
  ImageInfo photo;
};

// 400 without a photo, 413 over the size cap, the probe's and the choices' own refusals.
Result<CheckedSubmit> check_submit(const SubmitRequest& request);

}  // namespace morlix::render::core
