#include "morlix/render/http/static_site.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "fake_stages.hpp"
#include "http_test_server.hpp"
#include "morlix/render/core/event_log.hpp"

namespace morlix::render::http {
namespace {

struct PathCase {
  std::string path;
  std::optional<std::string> relative;  // nothing: refused
};

class SafePath : public ::testing::TestWithParam<PathCase> {};

TEST_P(SafePath, StaysInsideTheRoot) {
  const auto& c = GetParam();
  const auto got = StaticSite::safe_relative(c.path);
  if (!c.relative) {
    EXPECT_FALSE(got) << c.path;
  } else {
    ASSERT_TRUE(got) << c.path;
    EXPECT_EQ(got->string(), *c.relative);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, SafePath,
                         ::testing::Values(PathCase{"/", ""}, PathCase{"/index.html", "index.html"},
                                           PathCase{"/assets//app.js", "assets/app.js"},
                                           PathCase{"/./a/./b", "a/b"},
                                           PathCase{"/../etc/passwd", std::nullopt},
                                           PathCase{"/a/../../b", std::nullopt},
                                           PathCase{"/a/..", std::nullopt},
                                           PathCase{"/a\\..\\b", std::nullopt},
                                           PathCase{std::string("/a\0b", 4), std::nullopt}));

struct TypeCase {
  std::string file;
  std::string type;
};

class ContentTypes : public ::testing::TestWithParam<TypeCase> {};

TEST_P(ContentTypes, ByExtension) {
  EXPECT_EQ(StaticSite::content_type_for(GetParam().file), GetParam().type);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ContentTypes,
    ::testing::Values(TypeCase{"index.html", "text/html; charset=utf-8"},
                      TypeCase{"assets/index-3f2a.js", "text/javascript; charset=utf-8"},
                      TypeCase{"assets/index-3f2a.css", "text/css; charset=utf-8"},
                      TypeCase{"manifest.webmanifest", "application/manifest+json"},
                      TypeCase{"favicon.svg", "image/svg+xml"},
                      TypeCase{"favicon.ico", "image/x-icon"},
                      TypeCase{"fonts/pokemon_solid.ttf", "font/ttf"},
                      TypeCase{"a.woff2", "font/woff2"}, TypeCase{"icon.png", "image/png"},
                      TypeCase{"blob.bin", "application/octet-stream"}));

// A small built studio in a temporary folder, with a secret beside it that must stay unreachable.
class StudioFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    core::set_log_sink({});
    base = std::filesystem::temp_directory_path() / ("morlix-static-" + std::to_string(::getpid()));
    std::filesystem::remove_all(base);
    dist = base / "dist";
    std::filesystem::create_directories(dist / "assets");
    std::filesystem::create_directories(dist / "fonts");
    write(dist / "index.html", "<!doctype html><title>studio</title>");
    write(dist / "sw.js", "self.addEventListener('install', () => {});");
    write(dist / "assets" / "index-abc123.js", "console.log(1);");
    write(dist / "fonts" / "pokemon_solid.ttf", std::string("\0\1\0\0", 4));
    write(dist / "manifest.webmanifest", "{}");
    write(base / "secret.txt", "top secret");
  }
  void TearDown() override { std::filesystem::remove_all(base); }
  static void write(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
  }

  std::filesystem::path base;
  std::filesystem::path dist;
};

struct ServedCase {
  std::string path;
  bool navigation;
  int status;
  std::string content_type;
  std::string cache_control;  // empty: not checked
  std::string body_part;
};

TEST_F(StudioFiles, ServesTheStudioOverHttp) {
  HttpOptions options;
  options.dist = dist;
  testing::TestServer server({}, testing::fake_stages(), options);
  auto client = server.client();
  const std::vector<ServedCase> cases = {
      {"/", true, 200, "text/html; charset=utf-8", "no-cache", "<title>studio"},
      {"/index.html", false, 200, "text/html; charset=utf-8", "no-cache", "<title>studio"},
      {"/sw.js", false, 200, "text/javascript; charset=utf-8", "no-cache", "install"},
      {"/assets/index-abc123.js", false, 200, "text/javascript; charset=utf-8",
       "public, max-age=31536000, immutable", "console"},
      {"/fonts/pokemon_solid.ttf", false, 200, "font/ttf", "", ""},
      {"/manifest.webmanifest", false, 200, "application/manifest+json", "no-cache", "{}"},
      {"/studio/some/page", true, 200, "text/html; charset=utf-8", "no-cache", "<title>studio"},
      {"/missing.js", false, 404, "text/plain; charset=utf-8", "", "Not found"},
      {"/assets/missing-1.js", false, 404, "text/plain; charset=utf-8", "", ""},
      {"/../secret.txt", false, 404, "text/plain; charset=utf-8", "", ""},
      {"/%2e%2e/secret.txt", false, 404, "text/plain; charset=utf-8", "", ""},
      {"/assets/%2e%2e/%2e%2e/secret.txt", true, 404, "text/plain; charset=utf-8", "", ""},
  };
  for (const auto& c : cases) {
    httplib::Headers headers;
    if (c.navigation) headers.emplace("Accept", "text/html,application/xhtml+xml");
    const auto res = client.Get(c.path.c_str(), headers);
    ASSERT_TRUE(res) << c.path;
    EXPECT_EQ(res->status, c.status) << c.path;
    EXPECT_EQ(res->get_header_value("Content-Type"), c.content_type) << c.path;
    if (!c.cache_control.empty()) {
      EXPECT_EQ(res->get_header_value("Cache-Control"), c.cache_control) << c.path;
    }
    EXPECT_NE(res->body.find(c.body_part), std::string::npos) << c.path;
    EXPECT_EQ(res->body.find("top secret"), std::string::npos) << c.path;
  }
}

}  // namespace
}  // namespace morlix::render::http
