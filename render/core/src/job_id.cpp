/*
 * Makes job ids of 32 lowercase hex characters from 16 bytes of the system random source. It
 * checks text against that shape and builds the not-found refusal used by job lookups.
 */
#include "morlix/render/core/job_id.hpp"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <stdexcept>

namespace morlix::render::core {

std::string new_job_id() {
  std::array<std::uint8_t, 16> bytes{};
  std::size_t filled = 0;
  // getrandom may return fewer bytes than asked or fail with EINTR. The loop keeps reading until
  // all 16 bytes are filled and retries interrupted calls.
  while (filled < bytes.size()) {
    const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("the system random source failed");
    }
    filled += static_cast<std::size_t>(got);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  id.reserve(32);
  for (const auto byte : bytes) {
    // Each byte gives two hex digits, high nibble first, so 0xA7 becomes "a7".
    id.push_back(kHex[byte >> 4]);
    id.push_back(kHex[byte & 0x0F]);
  }
  return id;
}

bool looks_like_job_id(std::string_view text) {
  if (text.size() != 32) return false;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::unexpected<Error> no_such_job() {
  return fail(ErrorCode::not_found, "No such job: the id is unknown or the job has expired.");
}

}  // namespace morlix::render::core
