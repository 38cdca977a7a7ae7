#include "morlix/render/core/submit_check.hpp"

namespace morlix::render::core {

Result<CheckedSubmit> check_submit(const SubmitRequest& request) {
  if (request.photo.empty())
    return fail(400, error_code::request_invalid, "No photo was uploaded. Please choose a photo.");
  if (request.photo.size() > kMaxPhotoBytes)
    return fail(413, error_code::photo_too_large, "The photo is too large: at most 15 MB.");
  auto info = probe_image(request.photo);
  if (!info) return std::unexpected(info.error());
  auto choices = check_choices(
      {request.name, request.theme, request.font_style, request.lang, request.format});
  if (!choices) return std::unexpected(choices.error());
  return CheckedSubmit{std::move(*choices), *info};
}

}  // namespace morlix::render::core
