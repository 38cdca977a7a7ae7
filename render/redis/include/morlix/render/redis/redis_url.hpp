#pragma once
// Where the job store lives: redis://[[user]:password@]host[:port][/db].
#include <string>
#include <string_view>

#include "morlix/render/result.hpp"

namespace morlix::render::redis {

struct RedisEndpoint {
  std::string host;
  int port = 6379;
  int db = 0;
  std::string user;      // empty: the default user
  std::string password;  // empty: no AUTH

  // The address for logs and errors: never the password.
  std::string redacted() const;
};

// Refusals never repeat the URL, which may carry a password.
Result<RedisEndpoint> parse_redis_url(std::string_view url);

}  // namespace morlix::render::redis
