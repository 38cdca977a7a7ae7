/*
 * Tests the serving of a built studio folder. Unit tables check `StaticSite::safe_relative` path
 * cleaning, `preferred_coding` choice from Accept-Encoding, and content types by extension. The
 * `StudioFiles` fixture writes a small tree into a per-process temporary folder, with a secret
 * file beside the served folder. Each end-to-end test starts a `TestServer` on that folder and
 * checks real answers: brotli and gzip copies decoded back with the brotli and zlib libraries,
 * ranges, very large files, files rewritten on disk, concurrent first requests, cache headers and
 * paths that try to leave the root.
 */
#include "morlix/render/http/static_site.hpp"

#include <brotli/decode.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <thread>

#include "../src/content_coding.hpp"
#include "fake_stages.hpp"
#include "http_test_server.hpp"
#include "morlix/render/core/event_log.hpp"

namespace morlix::render::http {
namespace {

struct PathCase {
  std::string path;
  // Set when `safe_relative` must accept the path, and to the relative path it must return.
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

// "/" maps to an empty relative path, and repeated slashes and "." parts vanish. Any ".." is
// refused, even "/a/.." which would end at the root. A backslash or NUL byte also refuses.
INSTANTIATE_TEST_SUITE_P(Table, SafePath,
                         ::testing::Values(PathCase{"/", ""}, PathCase{"/index.html", "index.html"},
                                           PathCase{"/assets//app.js", "assets/app.js"},
                                           PathCase{"/./a/./b", "a/b"},
                                           PathCase{"/../etc/passwd", std::nullopt},
                                           PathCase{"/a/../../b", std::nullopt},
                                           PathCase{"/a/..", std::nullopt},
                                           PathCase{"/a\\..\\b", std::nullopt},
                                           PathCase{std::string("/a\0b", 4), std::nullopt}));

struct CodingCase {
  std::string accept_encoding;
  ContentCoding coding;
};

class AcceptEncoding : public ::testing::TestWithParam<CodingCase> {};

TEST_P(AcceptEncoding, PicksTheHighestWeight) {
  EXPECT_EQ(preferred_coding(GetParam().accept_encoding), GetParam().coding)
      << GetParam().accept_encoding;
}

// Brotli wins over gzip at equal weight, also through "*". A weight of zero, in any decimal form,
// excludes a coding, while 0.001 counts as acceptance. "x-gzip" means gzip and names are matched
// without case but whole, so "brotli" and "gzipped" are unknown. "*;q=0" still leaves a named
// gzip. Rows where every weight is malformed expect identity.
INSTANTIATE_TEST_SUITE_P(
    Table, AcceptEncoding,
    ::testing::Values(
        CodingCase{"", ContentCoding::identity},
        CodingCase{"gzip, deflate, br, zstd", ContentCoding::brotli},
        CodingCase{"gzip, deflate", ContentCoding::gzip}, CodingCase{"GZIP", ContentCoding::gzip},
        CodingCase{"x-gzip", ContentCoding::gzip}, CodingCase{"br;q=0, gzip", ContentCoding::gzip},
        CodingCase{"br ; q=0.000, gzip;q=0.001", ContentCoding::gzip},
        CodingCase{"br;q=0.5, gzip;q=0.9", ContentCoding::gzip},
        CodingCase{"br;q=0.9, gzip;q=0.9", ContentCoding::brotli},
        CodingCase{"gzip;q=0, br;q=0", ContentCoding::identity},
        CodingCase{"*", ContentCoding::brotli}, CodingCase{"*;q=0, gzip", ContentCoding::gzip},
        CodingCase{"*;q=0", ContentCoding::identity},
        CodingCase{"identity, deflate", ContentCoding::identity},
        CodingCase{"brotli, gzipped", ContentCoding::identity},
        // Malformed weights are not taken as acceptance.
        CodingCase{"br;q=2", ContentCoding::identity},
        CodingCase{"br;q=1.5, gzip;q=x", ContentCoding::identity},
        CodingCase{"br;q=, gzip;q=0.1234", ContentCoding::identity}));

struct TypeCase {
  std::string file;
  std::string type;
};

class ContentTypes : public ::testing::TestWithParam<TypeCase> {};

TEST_P(ContentTypes, ByExtension) {
  EXPECT_EQ(StaticSite::content_type_for(GetParam().file), GetParam().type);
}

// Text types carry a UTF-8 charset; an unknown extension falls back to application/octet-stream.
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
    // The process id keeps parallel test processes apart; removing first clears any tree left by
    // an earlier run with the same id.
    base = std::filesystem::temp_directory_path() / ("morlix-static-" + std::to_string(::getpid()));
    std::filesystem::remove_all(base);
    dist = base / "dist";
    std::filesystem::create_directories(dist / "assets");
    std::filesystem::create_directories(dist / "fonts");
    write(dist / "index.html", "<!doctype html><title>studio</title>");
    write(dist / "sw.js", "self.addEventListener('install', () => {});");
    write(dist / "assets" / "index-abc123.js", "console.log(1);");
    // The explicit length keeps the zero bytes in this fake font.
    write(dist / "fonts" / "pokemon_solid.ttf", std::string("\0\1\0\0", 4));
    write(dist / "manifest.webmanifest", "{}");
    // Three files get the large script: two compressible, and a woff2 that is expected to be sent
    // uncoded.
    write(dist / "assets" / "app-1.js", script());
    write(dist / "assets" / "face-1.woff2", script());
    write(dist / "fonts" / "face.ttf", script());
    // Written one level above the served folder, as the target of the traversal rows below.
    write(base / "secret.txt", "top secret");
  }
  void TearDown() override { std::filesystem::remove_all(base); }
  static void write(const std::filesystem::path& file, const std::string& text) {
    // The temporary stream is flushed and closed at the end of the statement, so the file is
    // complete before the next write or request.
    std::ofstream(file, std::ios::binary) << text;
  }

  // Large enough that the coded copies save something, varied enough to be no trivial run.
  static std::string script() {
    // 2000 lines, each with a number from i * 7919 % 1000: for i = 3 that is 23757 % 1000 = 757.
    // The result is tens of kilobytes.
    std::string text;
    for (int i = 0; i < 2000; ++i)
      text += "export const value" + std::to_string(i) + " = " + std::to_string(i * 7919 % 1000) +
              ";\n";
    return text;
  }
  static std::string gunzip(const std::string& coded) {
    z_stream stream{};
    // 15 + 16 asks zlib for a gzip wrapper with the largest window.
    EXPECT_EQ(inflateInit2(&stream, 15 + 16), Z_OK);
    // One inflate call into 4 MiB; output that is larger or not gzip returns a marker that then
    // fails the comparison.
    std::string out(4 * 1024 * 1024, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(coded.data()));
    stream.avail_in = static_cast<uInt>(coded.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int status = inflate(&stream, Z_FINISH);
    inflateEnd(&stream);
    if (status != Z_STREAM_END) return "(not gzip)";
    out.resize(stream.total_out);
    return out;
  }
  static std::string unbrotli(const std::string& coded) {
    std::string out(4 * 1024 * 1024, '\0');
    // Passed in as the buffer size and set by the decoder to the bytes written.
    std::size_t size = out.size();
    if (BrotliDecoderDecompress(coded.size(), reinterpret_cast<const std::uint8_t*>(coded.data()),
                                &size, reinterpret_cast<std::uint8_t*>(out.data())) !=
        BROTLI_DECODER_RESULT_SUCCESS)
      return "(not brotli)";
    out.resize(size);
    return out;
  }

  std::filesystem::path base;
  std::filesystem::path dist;
};

struct CodedCase {
  std::string path;
  std::string accept_encoding;  // empty: none sent
  std::string content_encoding;
  bool varies;
};

TEST_F(StudioFiles, AnswersCompressibleFilesInTheCodingTheClientTakes) {
  HttpOptions options;
  options.dist = dist;
  // Default job options and fake stages: only the front's file serving is exercised here.
  testing::TestServer server({}, testing::fake_stages(), options);
  auto client = server.client();
  // Without decoding the body arrives as sent, so the test can check Content-Encoding and decode
  // it itself.
  client.set_decompress(false);
  const std::string file = script();
  const std::vector<CodedCase> cases = {
      {"/assets/app-1.js", "", "", true},
      {"/assets/app-1.js", "gzip, deflate, br", "br", true},
      {"/assets/app-1.js", "gzip, deflate", "gzip", true},
      {"/assets/app-1.js", "br;q=0, gzip", "gzip", true},
      {"/assets/app-1.js", "identity", "", true},
      {"/fonts/face.ttf", "br", "br", true},
      // Compressed inside already: sent as it is, whatever the client takes.
      {"/assets/face-1.woff2", "gzip, br", "", false},
  };
  for (const auto& c : cases) {
    httplib::Headers headers;
    if (!c.accept_encoding.empty()) headers.emplace("Accept-Encoding", c.accept_encoding);
    for (int round = 0; round < 2;
         ++round) {  // the first answer makes the copies, the second reuses them
      const auto res = client.Get(c.path.c_str(), headers);
      ASSERT_TRUE(res) << c.path;
      ASSERT_EQ(res->status, 200) << c.path;
      EXPECT_EQ(res->get_header_value("Content-Encoding"), c.content_encoding)
          << c.path << " " << c.accept_encoding;
      // Compressible files carry Vary even when sent uncoded, because another client could get a
      // coded copy; the woff2 carries none.
      EXPECT_EQ(res->get_header_value("Vary"), c.varies ? "Accept-Encoding" : "") << c.path;
      // The length must match the bytes sent, which for a coded copy is the copy's size, not the
      // file's.
      EXPECT_EQ(res->get_header_value("Content-Length"), std::to_string(res->body.size()));
      std::string plain = res->body;
      if (c.content_encoding == "br") {
        // A coded copy must be under a third of the file's size to show it really was compressed.
        EXPECT_LT(res->body.size(), file.size() / 3) << c.path;
        plain = unbrotli(res->body);
      } else if (c.content_encoding == "gzip") {
        EXPECT_LT(res->body.size(), file.size() / 3) << c.path;
        plain = gunzip(res->body);
      }
      EXPECT_TRUE(plain == file) << c.path << " " << c.accept_encoding;
    }
  }
}

TEST_F(StudioFiles, AnswersRangesInTheFilesOwnBytes) {
  HttpOptions options;
  options.dist = dist;
  testing::TestServer server({}, testing::fake_stages(), options);
  auto client = server.client();
  client.set_decompress(false);
  const auto res =
      client.Get("/assets/app-1.js", {{"Accept-Encoding", "br, gzip"}, {"Range", "bytes=10-29"}});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 206);
  EXPECT_EQ(res->get_header_value("Content-Encoding"), "");
  EXPECT_EQ(res->body, script().substr(10, 20));
}

TEST_F(StudioFiles, SendsAVeryLargeTextFileAsItIs) {
  std::string large;
  while (large.size() <= (8u << 20)) large += script();
  write(dist / "large.txt", large);
  HttpOptions options;
  options.dist = dist;
  testing::TestServer server({}, testing::fake_stages(), options);
  auto client = server.client();
  client.set_decompress(false);
  const auto res = client.Get("/large.txt", {{"Accept-Encoding", "br, gzip"}});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->get_header_value("Content-Encoding"), "");
  EXPECT_EQ(res->body.size(), large.size());
}

TEST_F(StudioFiles, ServesAFileChangedOnDiskAsItNowIs) {
  HttpOptions options;
  options.dist = dist;
  testing::TestServer server({}, testing::fake_stages(), options);
  auto client = server.client();
  // The client decodes here, so this also proves the brotli copy existed before the rewrite.
  ASSERT_EQ(client.Get("/assets/app-1.js", {{"Accept-Encoding", "br"}})->body, script());
  const std::string rebuilt = script() + "export const added = 1;\n";
  // Rewritten after the first answer; the gzip request that follows must give the new contents,
  // not a copy of the old.
  write(dist / "assets" / "app-1.js", rebuilt);
  const auto res = client.Get("/assets/app-1.js", {{"Accept-Encoding", "gzip"}});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->body, rebuilt);  // the client decodes
}

TEST_F(StudioFiles, ManyFirstVisitorsAtOnceGetTheSameBytes) {
  HttpOptions options;
  options.dist = dist;
  testing::TestServer server({}, testing::fake_stages(), options);
  std::vector<std::thread> visitors;
  std::vector<std::string> seen(6);
  for (std::size_t i = 0; i < seen.size(); ++i) {
    visitors.emplace_back([&, i] {
      auto client = server.client();
      // Odd visitors ask for brotli and even ones for gzip, so both copies are built under
      // concurrent first requests.
      const auto res = client.Get("/assets/app-1.js", {{"Accept-Encoding", i % 2 ? "br" : "gzip"}});
      // A failed request leaves an empty string, which then fails the check below.
      if (res) seen[i] = res->body;
    });
  }
  for (auto& visitor : visitors) visitor.join();
  for (const auto& body : seen) EXPECT_TRUE(body == script());
}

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
  // A navigation to an unknown path gets index.html, while a missing file gets a plain-text 404.
  // Hashed files under /assets may be cached for a year, and the entry files must be revalidated.
  // Encoded ".." parts give 404, even on a navigation.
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
    // An empty `body_part` is found at offset 0, so those rows check nothing of the body.
    EXPECT_NE(res->body.find(c.body_part), std::string::npos) << c.path;
    // No answer, whether a file, a fallback page or an error, may include the secret's text.
    EXPECT_EQ(res->body.find("top secret"), std::string::npos) << c.path;
  }
}

}  // namespace
}  // namespace morlix::render::http
