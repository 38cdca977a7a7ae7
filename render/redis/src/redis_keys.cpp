/*
 * Accepts a key prefix of 1 to 64 characters, drawn only from ASCII letters, digits, '_', '-', '.'
 * and ':'.
 */
#include "morlix/render/redis/redis_keys.hpp"

namespace morlix::render::redis {

bool valid_prefix(std::string_view prefix) {
  if (prefix.empty() || prefix.size() > 64) return false;
  for (const char c : prefix) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '-' || c == '.' || c == ':';
    if (!ok) return false;
  }
  return true;
}

}  // namespace morlix::render::redis
