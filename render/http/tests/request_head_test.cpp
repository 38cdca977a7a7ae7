/*
 * Tests the HTTP/1.x request head parser. A parameterised table feeds heads to
 * `parse_request_head` and expects either the parsed body length, chunking and keep-alive, or the
 * status `http_status` maps the refusal to. Further tests cover `find_head_end`, which finds the
 * blank line ending a head, and `library_head`, which rewrites a parsed head before the library
 * sees it. They also cover absolute-form targets, whose host takes the place of the Host field.
 */
#include "../src/request_head.hpp"

#include <gtest/gtest.h>

namespace morlix::render::http {
namespace {

struct ParseCase {
  std::string label;
  std::string head;
  // For accepted rows the three fields below are compared; for refused rows only the status is.
  int status;  // 0: accepted
  std::uint64_t length = 0;
  bool chunked = false;
  // Defaults describe a plain HTTP/1.1 request: no body, not chunked, connection kept open.
  bool keep_alive = true;
};

class RequestHeadTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(RequestHeadTest, Judges) {
  const auto& c = GetParam();
  HeadLimits limits;
  // A cap of 1000 lets the row with Content-Length 12 pass and makes the row with 1001 a 413.
  limits.max_body_bytes = 1000;
  const auto head = parse_request_head(c.head, limits);
  if (c.status == 0) {
    ASSERT_TRUE(head) << c.label << ": " << head.error().detail;
    EXPECT_EQ(head->content_length, c.length) << c.label;
    EXPECT_EQ(head->chunked, c.chunked) << c.label;
    EXPECT_EQ(head->keep_alive, c.keep_alive) << c.label;
  } else {
    ASSERT_FALSE(head) << c.label;
    EXPECT_EQ(http_status(head.error().code), c.status) << c.label << ": " << head.error().detail;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, RequestHeadTest,
    ::testing::Values(
        ParseCase{"plain get", "GET / HTTP/1.1\r\nHost: a\r\n\r\n", 0},
        ParseCase{"length", "POST /x HTTP/1.1\r\nHost: a\r\ncontent-length: 12\r\n\r\n", 0, 12},
        ParseCase{"chunked", "POST /x HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: Chunked\r\n\r\n", 0,
                  0, true},
        ParseCase{"close", "GET / HTTP/1.1\r\nHost: a\r\nConnection: keep-alive, Close\r\n\r\n", 0,
                  0, false, false},
        ParseCase{"http/1.0", "GET / HTTP/1.0\r\n\r\n", 0, 0, false, false},
        ParseCase{"http/1.0 keep-alive", "GET / HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n", 0},
        ParseCase{"leading empty lines", "\r\n\r\nGET / HTTP/1.1\r\nHost: a\r\n\r\n", 0},
        ParseCase{"two lengths",
                  "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 0\r\nContent-Length: 0\r\n\r\n",
                  400},
        ParseCase{"plus", "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: +5\r\n\r\n", 400},
        ParseCase{"hex", "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 0x10\r\n\r\n", 400},
        ParseCase{"negative", "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: -1\r\n\r\n", 400},
        ParseCase{"empty length", "POST / HTTP/1.1\r\nHost: a\r\nContent-Length:\r\n\r\n", 400},
        ParseCase{"overflow",
                  "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 99999999999999999999\r\n\r\n",
                  400},
        ParseCase{"over the cap", "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 1001\r\n\r\n",
                  413},
        ParseCase{
            "length and coding",
            "POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\n",
            400},
        ParseCase{"coding list",
                  "POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: gzip, chunked\r\n\r\n", 501},
        ParseCase{"chunked on 1.0", "POST / HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n", 400},
        ParseCase{"space before colon", "GET / HTTP/1.1\r\nHost : a\r\n\r\n", 400},
        ParseCase{"control in value", "GET / HTTP/1.1\r\nHost: a\x01\r\n\r\n", 400},
        ParseCase{"folded", "GET / HTTP/1.1\r\nHost: a\r\n b\r\n\r\n", 400},
        ParseCase{"no colon", "GET / HTTP/1.1\r\nHost: a\r\nJunk\r\n\r\n", 400},
        ParseCase{"two hosts", "GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", 400},
        ParseCase{"no host", "GET / HTTP/1.1\r\n\r\n", 400},
        ParseCase{"http/2", "GET / HTTP/2.0\r\nHost: a\r\n\r\n", 505},
        ParseCase{"garbage version", "GET / FTP\r\nHost: a\r\n\r\n", 400},
        ParseCase{"extra space", "GET  / HTTP/1.1\r\nHost: a\r\n\r\n", 400},
        ParseCase{"long target", "GET /" + std::string(9000, 'a') + " HTTP/1.1\r\nHost: a\r\n\r\n",
                  414},
        ParseCase{"long field",
                  "GET / HTTP/1.1\r\nHost: a\r\nX: " + std::string(9000, 'a') + "\r\n\r\n", 431}),
    [](const auto& param_info) {
      // Test names may hold only letters, digits and underscores, so "http/1.0 keep-alive" becomes
      // "http_1_0_keep_alive".
      std::string name;
      for (const char ch : param_info.param.label)
        name.push_back(std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_');
      return name;
    });

TEST(RequestHead, FindsItsEndOrSaysWhyNot) {
  const HeadLimits limits;
  // The result is the offset just past the blank line: 16 bytes of request line, 9 of Host line
  // and 2 of blank line make 27, where "rest" begins.
  EXPECT_EQ(**find_head_end("GET / HTTP/1.1\r\nHost: a\r\n\r\nrest", limits), 27u);
  // No blank line yet is no error: the inner value is empty, meaning more bytes are needed.
  EXPECT_FALSE(*find_head_end("GET / HTTP/1.1\r\nHost: a\r\n", limits));
  // Bare LF line ends, and below a CR not followed by LF, are refused at once rather than waited
  // on.
  EXPECT_EQ(http_status(find_head_end("GET / HTTP/1.1\nHost: a\n\n", limits).error().code), 400);
  EXPECT_EQ(http_status(find_head_end("GET / HTTP/1.1\rX", limits).error().code), 400);
  // 40000 bytes with no end in sight exceed the default head limit and give 431.
  EXPECT_EQ(http_status(find_head_end(std::string(40000, 'a'), limits).error().code), 431);
}

TEST(RequestHead, HandsTheLibraryRangesUnderOurOwnName) {
  HeadLimits limits;
  const auto head = parse_request_head(
      "GET / HTTP/1.1\r\nHost: a\r\nRange: bytes=0-1\r\nX-Morlix-Range: bytes=5-6\r\n\r\n", limits);
  ASSERT_TRUE(head);
  // The client's Range is passed on as X-Morlix-Range, and the X-Morlix-Range the client sent
  // itself is gone, so the library sees only the value taken from Range.
  EXPECT_EQ(library_head(*head), "GET / HTTP/1.1\r\nHost: a\r\nX-Morlix-Range: bytes=0-1\r\n\r\n");
}

// The library would compress answers anew for every request; the front picks stored copies.
TEST(RequestHead, HandsTheLibraryAcceptedCodingsUnderOurOwnName) {
  HeadLimits limits;
  const auto head = parse_request_head(
      "GET / HTTP/1.1\r\nHost: a\r\naccept-encoding: br\r\nX-Morlix-Accept-Encoding: gzip\r\n\r\n",
      limits);
  ASSERT_TRUE(head);
  // As with Range: the client's own X-Morlix-Accept-Encoding is dropped and its Accept-Encoding
  // value takes that name.
  EXPECT_EQ(library_head(*head),
            "GET / HTTP/1.1\r\nHost: a\r\nX-Morlix-Accept-Encoding: br\r\n\r\n");
}

// A request through a proxy names its host in the target; that host wins over the Host field.
TEST(RequestHead, TakesTheAbsoluteFormsPathAndHost) {
  const HeadLimits limits;
  struct Case {
    std::string head;
    std::string target;  // empty: refused with 400
    std::string host;
  };
  const std::vector<Case> cases = {
      {"GET http://studio.example/api/health HTTP/1.1\r\nHost: other\r\n\r\n", "/api/health",
       "studio.example"},
      {"GET HTTPS://Studio.example:8443/a?b=1 HTTP/1.1\r\nHost: x\r\n\r\n", "/a?b=1",
       "Studio.example:8443"},
      {"GET http://studio.example HTTP/1.1\r\nHost: x\r\n\r\n", "/", "studio.example"},
      {"GET http://studio.example?x HTTP/1.1\r\nHost: x\r\n\r\n", "/?x", "studio.example"},
      {"GET http://studio.example/ HTTP/1.0\r\n\r\n", "/", "studio.example"},
      {"GET http:///api/health HTTP/1.1\r\nHost: x\r\n\r\n", "", ""},
      {"GET http://user@evil/api/health HTTP/1.1\r\nHost: x\r\n\r\n", "", ""},
      {"GET /http://a/b HTTP/1.1\r\nHost: x\r\n\r\n", "/http://a/b", "x"},
  };
  for (const auto& c : cases) {
    const auto head = parse_request_head(c.head, limits);
    if (c.target.empty()) {
      ASSERT_FALSE(head) << c.head;
      EXPECT_EQ(http_status(head.error().code), 400) << c.head;
      continue;
    }
    ASSERT_TRUE(head) << c.head << head.error().detail;
    EXPECT_EQ(head->target, c.target) << c.head;
    EXPECT_EQ(head->field("Host"), c.host) << c.head;
    // The request line handed to the library carries the path, not the absolute form.
    EXPECT_TRUE(library_head(*head).starts_with("GET " + c.target + " HTTP/")) << c.head;
  }
}

}  // namespace
}  // namespace morlix::render::http
