/*
 * Tests the request-head parser in two ways: parse_request_head judges a whole head at once, and
 * RequestParser takes bytes as they arrive and reports how many it used. A parameter table fixes
 * which heads are accepted, with their body length, chunked flag and keep-alive, and which are
 * refused with which status under a 1000-byte body cap. Other tests feed requests in splits and
 * one byte at a time. They check that unused bytes stay with the caller, that faults are reported
 * before the head ends, that bodies of either framing stop at the cap, and that an absolute-form
 * target yields its path and a host that overrides Host.
 */
#include "../src/head_parser.hpp"

#include <gtest/gtest.h>

namespace morlix::render::http {
namespace {

// The defaults describe a kept-alive request with no body. An accepted case sets fields only up to
// the last one that differs; for example, 'http/1.0' ends with keep_alive false.
struct ParseCase {
  std::string label;
  std::string head;
  int status;  // 0: accepted
  std::uint64_t length = 0;
  bool chunked = false;
  bool keep_alive = true;
};

class RequestHeadTest : public ::testing::TestWithParam<ParseCase> {};

// A refusal is checked by status only; the error code is printed so that a failure shows which
// rule fired.
TEST_P(RequestHeadTest, Judges) {
  const auto& c = GetParam();
  HeadLimits limits;
  // With a cap of 1000, 'length' (12) passes and 'over the cap' (1001) gets 413, while the
  // malformed lengths get 400 whatever their value.
  limits.max_body_bytes = 1000;
  const auto head = parse_request_head(c.head, limits);
  if (c.status == 0) {
    ASSERT_TRUE(head) << c.label << ": " << facts(head.error()).code;
    EXPECT_EQ(head->content_length, c.length) << c.label;
    EXPECT_EQ(head->chunked, c.chunked) << c.label;
    EXPECT_EQ(head->keep_alive, c.keep_alive) << c.label;
  } else {
    ASSERT_FALSE(head) << c.label;
    EXPECT_EQ(facts(head.error()).status, c.status) << c.label << ": " << facts(head.error()).code;
  }
}

// HTTP/1.0 closes unless Keep-Alive is named, and 'keep-alive, Close' closes because close is in
// the list. Content-Length must be plain decimal digits, so '+5', '0x10', '-1', an empty value and
// a value past 64 bits are all 400. Combining Content-Length with chunked is 400, an unknown
// coding in the list is 501, and an oversized target or field gets 414 or 431.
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
      // gtest names take only letters, digits and underscores, so every other character of the
      // label becomes '_'. For example, 'http/1.0 keep-alive' becomes 'http_1_0_keep_alive'.
      std::string name;
      for (const char ch : param_info.param.label)
        name.push_back(std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_');
      return name;
    });

// Bytes come as the socket splits them: a head is taken only once whole, what follows it stays
// for the body or the next request, and a fault is seen before the head ends.
TEST(RequestHead, FindsItsEndOrSaysWhyNot) {
  const HeadLimits limits;
  {
    // feed returns how many bytes it used. Here the head's last line ends without the blank line,
    // so the head is not yet done.
    RequestParser parser(limits);
    std::string pending = "GET / HTTP/1.1\r\nHost: a\r\n";
    const auto first = parser.feed(pending);
    ASSERT_TRUE(first);
    EXPECT_FALSE(parser.is_header_done());
    // The used prefix is dropped and new bytes are appended, as a socket read would do. After the
    // blank line the parser stops, so 'rest' stays unused for a body or the next request.
    pending = pending.substr(*first) + "\r\nrest";
    const auto second = parser.feed(pending);
    ASSERT_TRUE(second);
    EXPECT_TRUE(parser.is_header_done());
    EXPECT_EQ(pending.substr(*second), "rest");
    EXPECT_EQ(parser.head().field("host"), "a");
  }
  struct Case {
    std::string bytes;
    int status;
  };
  // A bare line feed, a CR followed by something other than LF, a folded continuation line, and
  // 40000 bytes with no line end are each refused while the head is still incomplete; the last
  // gets 431.
  for (const auto& c : std::vector<Case>{{"GET / HTTP/1.1\nHost: a\n", 400},
                                         {"GET / HTTP/1.1\rX", 400},
                                         {"GET / HTTP/1.1\r\nHost: a\r\n b", 400},
                                         {std::string(40000, 'a'), 431}}) {
    RequestParser parser(limits);
    const auto used = parser.feed(c.bytes);
    ASSERT_FALSE(used) << c.bytes.substr(0, 40);
    EXPECT_EQ(facts(used.error()).status, c.status) << c.bytes.substr(0, 40);
  }
}

// A body arrives in pieces, chunked or sized, and is cut off at the cap whatever its framing.
TEST(RequestHead, CollectsBodiesUpToTheCap) {
  // With a cap of 10, the 5-byte bodies pass in either framing. The chunked 8+8 body is refused
  // once its total passes 10, although no length was declared up front.
  HeadLimits limits;
  limits.max_body_bytes = 10;
  struct Case {
    std::string request;
    std::string body;  // empty: refused as too large
  };
  const std::vector<Case> cases = {
      {"POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 5\r\n\r\nhello", "hello"},
      {"POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nhel\r\n2\r\nlo\r\n"
       "0\r\n\r\n",
       "hello"},
      {"POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n8\r\n12345678\r\n"
       "8\r\n12345678\r\n0\r\n\r\n",
       ""},
  };
  for (const auto& c : cases) {
    RequestParser parser(limits);
    parser.eager(true);
    bool refused = false;
    // One byte at a time: the hardest split a client can make.
    std::string pending;
    for (const char byte : c.request) {
      pending += byte;
      const auto used = parser.feed(pending);
      if (!used) {
        refused = true;
        EXPECT_EQ(facts(used.error()).status, 413) << c.request;
        break;
      }
      // Only used bytes are erased, so a byte the parser did not take stays in pending and is
      // offered again with the next one.
      pending.erase(0, *used);
      // Stops at the end of the message, so no byte after it reaches the parser.
      if (parser.is_done()) break;
    }
    if (c.body.empty()) {
      EXPECT_TRUE(refused) << c.request;
      continue;
    }
    ASSERT_FALSE(refused) << c.request;
    ASSERT_TRUE(parser.is_done()) << c.request;
    EXPECT_EQ(parser.take_body(), c.body) << c.request;
  }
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
      EXPECT_EQ(facts(head.error()).status, 400) << c.head;
      continue;
    }
    ASSERT_TRUE(head) << c.head << facts(head.error()).code;
    EXPECT_EQ(head->target, c.target) << c.head;
    // Fields are looked up by name in either case here and in the byte-feed test ('host' and
    // 'Host').
    EXPECT_EQ(head->field("Host"), c.host) << c.head;
  }
}

}  // namespace
}  // namespace morlix::render::http
