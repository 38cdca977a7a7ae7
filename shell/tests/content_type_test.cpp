/*
 * Tests how a content type is chosen from a path and its bytes. A first set of extensions decides;
 * otherwise a signature in the bytes does; otherwise a second extension set; and text/html is the
 * last resort. It also pins which leading bytes count as an HTML signature, and how the
 * lower-cased extension is cut from a path.
 */
#include "content_type.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace morlix::shell {
namespace {

using testing::Bytes;
using testing::bytes_of;

// Builds bytes from ints, so values such as 0x89 and zero need no character escapes.
Bytes raw(std::initializer_list<int> values) {
  Bytes out;
  for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
  return out;
}

TEST(ContentType, ExtensionThenSignatureThenExtensionThenHtml) {
  const Bytes png = raw({0x89, 'P', 'N', 'G', 0x0d, 0x0a});
  const Bytes ico = raw({0, 0, 1, 0, 1, 0});
  const Bytes ttf = raw({0, 1, 0, 0, 0, 0x0f});
  const Bytes html = bytes_of("<!DOCTYPE html><html>");
  const Bytes json = bytes_of(R"({"name":"x"})");
  const Bytes text = bytes_of("just words");
  // A .svg with PNG bytes stays svg because its extension wins first. .webmanifest and names
  // without a known extension fall to text/html. image.png.bak becomes image/png only because its
  // bytes carry the PNG signature.
  const struct {
    std::string path;
    Bytes bytes;
    std::string type;
  } cases[] = {
      {"index.html", html, "text/html"},
      {"a.CSS", text, "text/css"},
      {"a.less", text, "text/css"},
      {"a.sass", text, "text/css"},
      {"a.styl", text, "text/css"},
      {"a.csv", text, "text/csv"},
      {"a.js", html, "text/javascript"},
      {"a.mjs", text, "text/javascript"},
      {"a.json", text, "application/json"},
      {"a.jsonld", text, "application/ld+json"},
      {"icon.svg", png, "image/svg+xml"},
      {"notes.txt", png, "text/plain"},
      {"favicon.png", png, "image/png"},
      {"favicon.ico", ico, "image/vnd.microsoft.icon"},
      {"font.ttf", ttf, "application/font-sfnt"},
      {"manifest.webmanifest", json, "text/html"},
      {"FAVICON.ICO", html, "text/html"},             // signature before the "ico" rule
      {"odd.ico", text, "image/vnd.microsoft.icon"},  // no signature: extension again
      {"blob.bin", text, "application/octet-stream"},
      {"clip.mp4", text, "video/mp4"},
      {"letter.rtf", text, "application/rtf"},
      {"noextension", text, "text/html"},
      {"image.png.bak", png, "image/png"},  // content decides
      {"dir.v2/file", text, "text/html"},
      {"empty.ico", Bytes{}, "image/vnd.microsoft.icon"},
  };
  for (const auto& c : cases) EXPECT_EQ(content_type_for(c.path, c.bytes), c.type) << c.path;
}

// HTML is sniffed only when an accepted tag name or comment opener, after optional space, tab, CR,
// LF or form feed, is followed by a tag-ending character. <pre> is not an accepted name.
TEST(ContentType, HtmlSignatureNeedsATagEnd) {
  const struct {
    std::string_view text;
    bool html;
  } cases[] = {
      {"<!DOCTYPE HTML>", true},
      {"<!doctype html>", true},
      {" \t\r\n\f<html lang=en>", true},
      {"<HEAD>", true},
      {"<p>hi", true},
      {"<!-- note -->", true},
      {"<!DOCTYPE HTMLX>", false},
      {"<html", false},  // nothing after the name
      {"<pre>", false},
      {"\v<html>", false},  // vertical tab is not leading white space here
      {"x<html>", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sniff_content_type(bytes_of(c.text)) == "text/html", c.html) << c.text;
  }
}

// The extension is the text after the last dot, lower-cased. A name with no dot yields the whole
// name, and a trailing dot yields an empty string.
TEST(ContentType, ExtensionIsTextAfterTheLastDot) {
  EXPECT_EQ(lower_extension("a/b.C.PnG"), "png");
  EXPECT_EQ(lower_extension("README"), "readme");
  EXPECT_EQ(lower_extension("trailing."), "");
}

}  // namespace
}  // namespace morlix::shell
