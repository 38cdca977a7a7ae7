/*
 * Checks a submit before it is queued. The request names either an uploaded photo or an earlier
 * photo id, never both; an uploaded photo must be present, within kMaxPhotoBytes and readable by
 * probe_image. The text choices are checked last.
 */
#include "morlix/render/core/submit_check.hpp"

#include "morlix/render/core/photo.hpp"

namespace morlix::render::core {

Result<ImageInfo> check_photo(std::span<const std::uint8_t> photo) {
  if (photo.empty())
    return fail(ErrorCode::request_invalid, "No photo was uploaded. Please choose a photo.");
  if (photo.size() > kMaxPhotoBytes) return photo_too_large();
  return probe_image(photo);
}

Result<CheckedSubmit> check_submit(const SubmitRequest& request) {
  // Stays default-built when a photo id is sent, since no bytes are probed then.
  ImageInfo info;
  if (!request.photo_id.empty()) {
    if (!request.photo.empty())
      return fail(ErrorCode::request_invalid, "Send either a photo or a photo id, not both.");
    if (!looks_like_photo_id(request.photo_id)) return photo_expired();
  } else {
    auto probed = check_photo(request.photo);
    if (!probed) return std::unexpected(probed.error());
    info = *probed;
  }
  auto choices = check_choices(
      {request.name, request.theme, request.font_style, request.lang, request.format});
  if (!choices) return std::unexpected(choices.error());
  return CheckedSubmit{std::move(*choices), info};
}

}  // namespace morlix::render::core
