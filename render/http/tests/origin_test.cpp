// Which pages may change something: the local rule, and a deployment's public origins.
#include "morlix/render/http/origin.hpp"

#include <gtest/gtest.h>

namespace morlix::render::http {
namespace {

TEST(Origin, ParsesAsABrowserSerialisesIt) {
  // Each pair is an input and its expected form: scheme and host lowercased, the scheme's default
  // port (443 for https, 80 for http) dropped, any other port kept, an IPv6 literal kept in
  // brackets.
  const std::vector<std::pair<std::string, std::string>> good = {
      {"https://studio.example", "https://studio.example"},
      {"HTTPS://Studio.Example:443", "https://studio.example"},
      {"http://studio.example:80", "http://studio.example"},
      {"http://studio.example:8443", "http://studio.example:8443"},
      {"http://[::1]:8080", "http://[::1]:8080"},
  };
  for (const auto& [text, normal] : good) {
    const auto parsed = parse_origin(text);
    ASSERT_TRUE(parsed) << text;
    EXPECT_EQ(*parsed, normal) << text;
  }
  // Refused: no scheme, any path (even a lone slash), schemes other than http and https, an empty
  // host, port 0 or above 65535, a port with a non-digit, user info, the word null, and a
  // malformed IPv6 literal.
  for (const char* bad : {"studio.example", "https://studio.example/", "https://studio.example/x",
                          "ftp://studio.example", "https://", "https://a:0", "https://a:65536",
                          "https://a:8x", "https://user@a", "null", "http://[zz]:1"}) {
    EXPECT_FALSE(parse_origin(bad)) << bad;
  }
}

struct Case {
  std::optional<std::string> origin;
  std::string host;
  bool allowed;
};

TEST(Origin, TheLocalRuleTrustsOnlyPagesFromTheAddressReached) {
  // No public origins are listed; the cases show the second field is a host name accepted as
  // local, as "studio-box" is.
  const OriginRule local{{}, "studio-box"};
  // Allowed only when the scheme is http and host and port equal the Host field, compared without
  // case and with port 80 implied when the origin names none; a missing Origin is allowed, an
  // empty Host refuses all.
  const std::vector<Case> cases = {
      {std::nullopt, "anything", true},  // not a browser
      {"http://127.0.0.1:8080", "127.0.0.1:8080", true},
      {"http://localhost:8080", "localhost:8080", true},
      {"http://[::1]:8080", "[::1]:8080", true},
      {"http://192.168.1.5:8080", "192.168.1.5:8080", true},
      {"http://studio-box:8080", "studio-box:8080", true},
      {"http://LOCALHOST:8080", "localhost:8080", true},
      {"http://localhost", "localhost:80", true},
      // The rebinding shape: a name someone's DNS points at this address.
      {"http://evil.example:8080", "evil.example:8080", false},
      // A page served over https came from someone else: this service speaks http.
      {"https://127.0.0.1:8080", "127.0.0.1:8080", false},
      {"http://127.0.0.1:9090", "127.0.0.1:8080", false},
      {"http://127.0.0.1.evil.example", "127.0.0.1", false},
      {"null", "127.0.0.1:8080", false},
      {"file://", "127.0.0.1:8080", false},
      {"http://127.0.0.1:8080", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(origin_allowed(local, c.origin, c.host), c.allowed)
        << c.origin.value_or("(none)") << " at " << c.host;
  }
}

TEST(Origin, PublicOriginsAreMatchedExactlyWhateverTheHost) {
  const OriginRule deployed{{"https://studio.example", "https://www.studio.example:8443"}, "::"};
  const std::vector<Case> cases = {
      {std::nullopt, "studio.example", true},
      {"https://studio.example", "studio.example", true},
      {"https://studio.example:443", "127.0.0.1:8081", true},
      {"https://www.studio.example:8443", "www.studio.example:8443", true},
      {"http://studio.example", "studio.example", false},
      {"https://evil.example", "evil.example", false},
      {"https://www.studio.example", "www.studio.example", false},
      {"http://127.0.0.1:8081", "127.0.0.1:8081", false},
      {"https://studio.example.evil.example", "studio.example", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(origin_allowed(deployed, c.origin, c.host), c.allowed)
        << c.origin.value_or("(none)") << " at " << c.host;
  }
}

}  // namespace
}  // namespace morlix::render::http
