/*
 * Names a photo by the lowercase hex SHA-256 of its bytes, so identical uploads share one id.
 * looks_like_photo_id accepts exactly that 64-character shape, and photo_expired is the error
 * returned for an id the service no longer holds.
 */
#include <openssl/evp.h>

#include <array>
#include <stdexcept>

#include "morlix/render/core/photo.hpp"

namespace morlix::render::core {

std::string photo_id_of(std::span<const std::uint8_t> bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
      length != 32)
    throw std::runtime_error("SHA-256 failed");
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  id.reserve(64);
  // Each byte becomes two hex digits, high nibble first, so 0x3A gives "3a".
  for (unsigned int i = 0; i < length; ++i) {
    id.push_back(kHex[digest[i] >> 4]);
    id.push_back(kHex[digest[i] & 0x0F]);
  }
  return id;
}

bool looks_like_photo_id(std::string_view text) {
  if (text.size() != 64) return false;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::unexpected<Error> photo_expired() {
  return fail(ErrorCode::photo_expired,
              "The photo is no longer held by the render service. Please send it again.");
}

}  // namespace morlix::render::core
