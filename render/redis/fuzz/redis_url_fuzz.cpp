// Input: a Redis URL as given on the command line.
#include <cstdint>
#include <string_view>

#include "morlix/render/redis/redis_url.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view url(reinterpret_cast<const char*>(data), size);
  const auto endpoint = morlix::render::redis::parse_redis_url(url);
  if (!endpoint) {
    // A refusal never echoes what it was given: the URL may hold a password.
    if (size >= 4 && endpoint.error().detail.find(url) != std::string_view::npos) __builtin_trap();
    return 0;
  }
  if (endpoint->host.empty() || endpoint->port < 1 || endpoint->port > 65535 || endpoint->db < 0 ||
      endpoint->db > 15)
    __builtin_trap();
  const std::string shown = endpoint->redacted();
  // Only a password the host or user name happens to contain may show up in the address.
  const std::string& password = endpoint->password;
  if (password.size() >= 4 && shown.find(password) != std::string::npos &&
      (endpoint->host + "/" + endpoint->user).find(password) == std::string::npos)
    __builtin_trap();
  return 0;
}
