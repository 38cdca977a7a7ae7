#pragma once
// The checks every submit passes before a job is queued, on either road.
#include <span>

#include "morlix/render/core/image_probe.hpp"
#include "morlix/render/core/job_request.hpp"
#include "morlix/render/result.hpp"

namespace morlix::render::core {

struct CheckedSubmit {
  JobChoices choices;
  ImageInfo photo;  // zero-sized for a job naming a photo sent ahead
};

// The photo's own checks, the same for a job's photo and one sent ahead: request_invalid without
// one, photo_too_large over the size cap, the probe's refusals.
Result<ImageInfo> check_photo(std::span<const std::uint8_t> photo);

// A photo, or a well-formed photo id (photo_expired otherwise); request_invalid with both;
// photo_too_large over the size cap, the probe's and the choices' own refusals.
Result<CheckedSubmit> check_submit(const SubmitRequest& request);

}  // namespace morlix::render::core
