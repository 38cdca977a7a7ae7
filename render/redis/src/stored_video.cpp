#include "stored_video.hpp"

#include "job_fields.hpp"

namespace morlix::render::redis {

Result<std::string_view> StoredVideo::read(std::uint64_t offset, std::size_t length) {
  if (offset > size_ || length > size_ - offset)
    return fail(ErrorCode::internal, "A read past the end of the video was asked for.");
  if (length == 0) return std::string_view();
  const std::string first = std::to_string(offset);
  const std::string last = std::to_string(offset + length - 1);
  auto reply = pool_->borrow()->command({"GETRANGE", key_, first, last});
  if (!reply) return public_store_error(reply.error());
  const ReplyView bytes(reply->get());
  // An expired key reads as nothing; a video of another length is not the one we began with.
  if (!bytes.is_text() || bytes.text().size() != length) return no_such_job();
  last_ = std::move(*reply);
  return ReplyView(last_.get()).text();
}

}  // namespace morlix::render::redis
