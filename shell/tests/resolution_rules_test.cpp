// Resolution order and failure answers, on small hand-made stores.
#include <gtest/gtest.h>

#include "asset_response.hpp"
#include "test_support.hpp"

namespace morlix::shell {
namespace {

using testing::Bytes;
using testing::OwnedStore;

// The origin passed to answer_from_store, which its failure answers echo in
// Access-Control-Allow-Origin.
constexpr std::string_view kOrigin = "morlix://localhost";

std::string body_of(const platform::SchemeResponse& r) { return testing::text_of(r.body); }

TEST(Resolution, TriesExactThenHtmlThenIndexThenTheDocumentShell) {
  // The keys hold raw UTF-8 bytes and the encoded U+FFFD so that percent-decoding can be checked
  // against them.
  const auto owned = OwnedStore::of_files({
      {"/index.html", "<!doctype html><p>shell"},
      {"/guide.html", "guide page"},
      {"/docs/index.html", "docs index"},
      {"/docs", "docs exact"},
      {"/both.html", "both by html rule"},
      {"/both/index.html", "both by index rule"},
      {"/caf\xC3\xA9.txt", "accented"},
      {"/bad\xEF\xBF\xBD", "replaced"},
      {"/a b", "spaced"},
      {"/100%", "percent"},
  });
  struct Case {
    std::string path;
    std::string body;
  };
  const Case cases[] = {
      {"/guide", "guide page"},              // ".html" rule
      {"/guide/", "guide page"},             // trailing slash dropped first
      {"/docs", "docs exact"},               // exact beats the index rule
      {"/both", "both by html rule"},        // ".html" comes before "/index.html"
      {"/help", "<!doctype html><p>shell"},  // nothing matches
      {"/caf%C3%A9.txt", "accented"},        // UTF-8 escapes
      {"/bad%FF", "replaced"},               // invalid UTF-8 becomes U+FFFD
      {"/a%20b", "spaced"},
      {"/100%", "percent"},      // a lone '%' stays
      {"//docs", "docs exact"},  // one slash removed, the other kept as the key's
      {"", "<!doctype html><p>shell"},
      {"/", "<!doctype html><p>shell"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const auto r = resolve_asset(owned->store(), c.path);
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(testing::text_of(r->bytes), c.body);
  }
}

// With no exact "/docs" entry, the index rule answers both with and without the trailing slash.
TEST(Resolution, IndexRuleForFoldersWithoutExactEntry) {
  const auto owned = OwnedStore::of_files({{"/index.html", "root"}, {"/docs/index.html", "docs"}});
  for (const std::string path : {"/docs", "/docs/"}) {
    const auto r = resolve_asset(owned->store(), path);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->key, "/docs/index.html");
  }
}

TEST(Resolution, KeysAreCaseSensitive) {
  const auto owned = OwnedStore::of_files({{"/index.html", "root"}, {"/Logo.png", "logo"}});
  EXPECT_EQ(resolve_asset(owned->store(), "/Logo.png")->key, "/Logo.png");
  // Keys are compared exactly, so a path in the wrong case falls through to the document shell.
  EXPECT_EQ(resolve_asset(owned->store(), "/logo.png")->key, "/index.html");
}

// An empty file is still a found entry: it is served with 200, an empty body and the ".txt" type.
TEST(Resolution, AnEmptyFileIsServedAsItIs) {
  const OwnedStore owned({{"/index.html", testing::bytes_of("<html>root")}, {"/empty.txt", {}}});
  ASSERT_TRUE(owned.store().get("/empty.txt").has_value());
  const auto r = answer_from_store(owned.store(), kOrigin, "morlix://localhost/empty.txt");
  EXPECT_EQ(r.status, 200);
  EXPECT_TRUE(r.body.empty());
  EXPECT_EQ(testing::header(r, "Content-Type"), "text/plain");
}

// Without /index.html a miss ends in a 500 plain-text answer; the message drops the query, the
// leading and trailing slashes and decodes escapes, so "/%41%ff" reports "A" followed by U+FFFD,
// and the root asks for index.html.
TEST(Resolution, NothingToServeGivesTheFailureAnswer) {
  // Only a store without the document shell can get here.
  const OwnedStore owned({{"/other.css", testing::bytes_of("a{}")}});
  const struct {
    std::string url, text;
  } cases[] = {
      {"morlix://localhost/nowhere/?q=1", "asset not found: nowhere"},
      {"morlix://localhost/", "asset not found: index.html"},
      {"morlix://localhost/%41%ff", "asset not found: A\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const auto r = answer_from_store(owned.store(), kOrigin, c.url);
    EXPECT_EQ(r.status, 500);
    EXPECT_EQ(testing::header(r, "Content-Type"), "text/plain");
    EXPECT_EQ(testing::header(r, "Access-Control-Allow-Origin"), "morlix://localhost");
    EXPECT_EQ(body_of(r), c.text);
  }
  // A file that is present is still served normally with its own type.
  const auto css = answer_from_store(owned.store(), kOrigin, "morlix://localhost/other.css");
  EXPECT_EQ(css.status, 200);
  EXPECT_EQ(testing::header(css, "Content-Type"), "text/css");
}

// The type is chosen from the requested path's lower-cased extension first, then from the served
// bytes' signature, and is text/html when no rule matches.
TEST(Resolution, ContentTypeFollowsTheRequestedPathNotTheFoundKey) {
  const auto owned = OwnedStore::of_files({
      {"/index.html", "<!DOCTYPE html><title>x</title>"},
      {"/data.json", "{}"},
      {"/plain", "no signature here"},
  });
  const struct {
    std::string path, type;
  } cases[] = {
      {"/missing.js", "text/javascript"},  // the shell's bytes, but the extension decides first
      {"/missing.ico", "text/html"},       // signature of the shell beats the "ico" rule
      {"/missing", "text/html"},
      {"/data.json", "application/json"},
      {"/plain", "text/html"},             // no rule matches
      {"/DATA.JSON", "application/json"},  // shell served, extension lower-cased
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto r = answer_from_store(owned->store(), kOrigin, std::string(kOrigin) + c.path);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(testing::header(r, "Content-Type"), c.type);
  }
}

}  // namespace
}  // namespace morlix::shell
