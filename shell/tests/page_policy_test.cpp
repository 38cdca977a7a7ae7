// The rules the studio's windows follow: where they may go, what they may save, and the API
// prefix the page scripts are given.
#include "page_policy.hpp"

#include <gtest/gtest.h>

#include <string>

#include "morlix/render/core/api_router.hpp"

namespace morlix::shell {
namespace {

TEST(PagePolicy, WindowsStayOnTheAppOrigin) {
  const struct {
    const char* uri;
    bool allowed;
  } cases[] = {
      {"morlix://localhost", true},
      {"morlix://localhost/", true},
      {"morlix://localhost/index.html?x=1#top", true},
      {"morlix://localhost?lang=en", true},
      {"blob:morlix://localhost/6f1c2b1e-9a", true},
      {"about:blank", true},
      {"morlix://localhostx/", false},
      {"morlix://localhost.evil.example/", false},
      {"https://example.com/", false},
      {"http://localhost/", false},
      {"blob:https://example.com/6f1c", false},
      {"file:///etc/passwd", false},
      {"about:blank#x", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(may_navigate(c.uri), c.allowed) << c.uri;
}

TEST(PagePolicy, OnlyTheStudiosOwnVideosAreSaved) {
  const struct {
    const char* uri;
    bool saved;
  } cases[] = {
      {"blob:morlix://localhost/6f1c2b1e-9a", true},
      {"blob:morlix://localhost", false},
      {"blob:morlix://localhostx/6f1c", false},
      {"morlix://localhost/favicon.ico", false},
      {"morlix://localhost/api/jobs/0123/download", false},
      {"blob:https://example.com/6f1c", false},
      {"https://example.com/video.mp4", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(may_download(c.uri), c.saved) << c.uri;
}

TEST(PagePolicy, GivesThePlatformTheStudiosRules) {
  const platform::PagePolicy policy = studio_page_policy();
  ASSERT_TRUE(policy.may_navigate && policy.may_download && policy.download_file_name);
  EXPECT_TRUE(policy.may_navigate("morlix://localhost/"));
  EXPECT_FALSE(policy.may_download("https://example.com/x.mp4"));
  // Download names never leave the Downloads folder, nor lose what came before a "/".
  EXPECT_EQ(policy.download_file_name("AC/DC.mp4"), "AC_DC.mp4");
  EXPECT_EQ(policy.download_file_name("../x.mp4").find('/'), std::string::npos);
  EXPECT_TRUE(policy.autoplay);
}

// The page script sends FormData bodies as bytes exactly for the paths the router owns.
TEST(PagePolicy, ApiPrefixIsTheRoutersOwn) {
  const std::string prefix = studio_page_policy().api_path_prefix;
  ASSERT_FALSE(prefix.empty());
  EXPECT_TRUE(render::core::ApiRouter::owns(prefix));
  EXPECT_TRUE(render::core::ApiRouter::owns(prefix + "/jobs"));
  EXPECT_FALSE(render::core::ApiRouter::owns(prefix + "x"));
  EXPECT_FALSE(render::core::ApiRouter::owns(prefix.substr(0, prefix.size() - 1)));
}

}  // namespace
}  // namespace morlix::shell
