// Which requests of the app origin go to the render service, and which bodies are read.
#include "api_route.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace morlix::shell {
namespace {

// One URL and the path api_path_of must give for it, or nullopt when the request must not go to
// the service.
struct RouteCase {
  const char* url;
  std::optional<std::string> api_path;
};

TEST(ApiRoute, SendsOnlyApiPathsOfTheAppOriginToTheService) {
  // Scheme and host must match exactly. The path must be /api or start with /api/. Query and
  // fragment are dropped. Percent escapes are decoded before matching, so %61pi counts as api and
  // %2F as a slash. Case is kept, so /API is refused.
  const RouteCase cases[] = {
      {"morlix://localhost/api/jobs", "/api/jobs"},
      {"morlix://localhost/api/jobs/", "/api/jobs/"},
      {"morlix://localhost/api", "/api"},
      {"morlix://localhost/api/jobs/abc/download", "/api/jobs/abc/download"},
      {"morlix://localhost/api/jobs/abc?t=1#x", "/api/jobs/abc"},
      {"morlix://localhost/api/jobs%2Fabc", "/api/jobs/abc"},
      {"morlix://localhost/%61pi/jobs", "/api/jobs"},
      {"morlix://localhost/api/", "/api/"},
      {"morlix://localhost/apis", std::nullopt},
      {"morlix://localhost/api.html", std::nullopt},
      {"morlix://localhost/API/jobs", std::nullopt},
      {"morlix://localhost/assets/api/jobs", std::nullopt},
      {"morlix://localhost/", std::nullopt},
      {"morlix://localhost", std::nullopt},
      {"morlix://localhost/index.html?api/jobs", std::nullopt},
      {"morlix://localhostx/api/jobs", std::nullopt},
      {"https://example.com/api/jobs", std::nullopt},
      {"blob:morlix://localhost/api/jobs", std::nullopt},
      {"", std::nullopt},
  };
  for (const RouteCase& c : cases) {
    // Streaming the URL names the failing case, since the loop gives no index.
    EXPECT_EQ(api_path_of(c.url), c.api_path) << c.url;
  }
}

TEST(ApiRoute, ReadsBodiesOfApiPostsOnly) {
  struct BodyCase {
    const char* method;
    const char* url;
    bool read;
  };
  // A body is read only for the exact upper-case method POST to an API path of the app origin.
  // Lowercase post, other methods, non-API paths and other origins all give false.
  const BodyCase cases[] = {
      {"POST", "morlix://localhost/api/jobs", true},
      {"POST", "morlix://localhost/api/other", true},
      {"GET", "morlix://localhost/api/jobs", false},
      {"PUT", "morlix://localhost/api/jobs", false},
      {"post", "morlix://localhost/api/jobs", false},
      {"POST", "morlix://localhost/", false},
      {"POST", "morlix://localhost/index.html", false},
      {"POST", "https://example.com/api/jobs", false},
  };
  for (const BodyCase& c : cases) {
    EXPECT_EQ(wants_request_body(c.method, c.url), c.read) << c.method << " " << c.url;
  }
}

}  // namespace
}  // namespace morlix::shell
