/*
 * Checks parse_redis_url and the key helpers. Good URLs are read field by field, and their
 * redacted form hides the password as ***; bad URLs must fail with a detail that shows the
 * expected URL shape but none of the password text from the case.
 */
#include "morlix/render/redis/redis_url.hpp"

#include <gtest/gtest.h>

#include "morlix/render/redis/redis_keys.hpp"

namespace morlix::render::redis {
namespace {

struct Good {
  const char* url;
  const char* host;
  int port;
  int db;
  const char* user;
  const char* password;
  const char* shown;
};

TEST(RedisUrl, ReadsEveryPart) {
  const Good cases[] = {
      {"redis://127.0.0.1:6379", "127.0.0.1", 6379, 0, "", "", "redis://127.0.0.1:6379/0"},
      {"redis://cache", "cache", 6379, 0, "", "", "redis://cache:6379/0"},
      {"redis://:s3cret@cache.internal:6380/2", "cache.internal", 6380, 2, "", "s3cret",
       "redis://:***@cache.internal:6380/2"},
      {"redis://app:p%40ss%3Aword@[::1]:7000/15", "::1", 7000, 15, "app", "p@ss:word",
       "redis://app:***@[::1]:7000/15"},
      {"redis://:a@b@host:1/", "host", 1, 0, "", "a@b", "redis://:***@host:1/0"},
  };
  for (const Good& c : cases) {
    SCOPED_TRACE(c.url);
    const auto endpoint = parse_redis_url(c.url);
    ASSERT_TRUE(endpoint) << endpoint.error().detail;
    EXPECT_EQ(endpoint->host, c.host);
    EXPECT_EQ(endpoint->port, c.port);
    EXPECT_EQ(endpoint->db, c.db);
    EXPECT_EQ(endpoint->user, c.user);
    EXPECT_EQ(endpoint->password, c.password);
    EXPECT_EQ(endpoint->redacted(), c.shown);
  }
}

// Refused here: ports 0 and 65536, db 16 and -1, unbracketed IPv6, spaces or newlines in the host,
// and broken percent escapes.
TEST(RedisUrl, RefusesWithoutRepeatingTheUrl) {
  const char* cases[] = {
      "",
      "http://host:6379",
      "redis://",
      "redis://:hunter2secret@host:0",
      "redis://:hunter2secret@host:65536",
      "redis://:hunter2secret@host:63x9",
      "redis://:hunter2secret@host:6379/16",
      "redis://:hunter2secret@host:6379/-1",
      "redis://:@host",
      "redis://hunter2secret@host",
      "redis://:%zzhunter2secret@host",
      "redis://:hunter2secret%4@host",
      "redis://[::1",
      "redis://::1:6379",
      "redis://ho st:6379",
      "redis://host:",
      "redis://:hunter2secret@ho\nst",
  };
  for (const char* url : cases) {
    SCOPED_TRACE(url);
    const auto endpoint = parse_redis_url(url);
    ASSERT_FALSE(endpoint);
    EXPECT_EQ(endpoint.error().detail.find("hunter2"), std::string::npos);
    EXPECT_NE(endpoint.error().detail.find("redis://[:password@]host:port[/db]"),
              std::string::npos);
  }
}

// Dots, dashes and colons pass; empty, spaces, * and 65 characters fail. Keys read prefix:job:id
// and prefix:jobs.
TEST(RedisKeys, PrefixesAreCheckedBeforeTheyNameKeys) {
  EXPECT_TRUE(valid_prefix("morlix"));
  EXPECT_TRUE(valid_prefix("staging.eu-1:v2"));
  EXPECT_FALSE(valid_prefix(""));
  EXPECT_FALSE(valid_prefix("has space"));
  EXPECT_FALSE(valid_prefix("star*"));
  EXPECT_FALSE(valid_prefix(std::string(65, 'a')));
  const RedisKeys keys("blue");
  EXPECT_EQ(keys.job("ab"), "blue:job:ab");
  EXPECT_EQ(keys.stream(), "blue:jobs");
}

}  // namespace
}  // namespace morlix::render::redis
