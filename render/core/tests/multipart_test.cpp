/*
 * Table-driven tests for the multipart/form-data reader. multipart_boundary takes a Content-Type
 * header and returns the boundary or an error, and parse_multipart splits a body on that boundary
 * into parts. Each part has a name, an optional file name, a content type and its data. Every
 * refusal must map to HTTP 400 and carry a non-empty detail. A last test checks the kMaxFormParts
 * limit on the number of parts.
 */
#include "morlix/render/core/multipart.hpp"

#include <gtest/gtest.h>

namespace morlix::render::core {
namespace {

struct BoundaryCase {
  std::string content_type;
  std::string boundary;  // empty: expect a 400
};

class BoundaryTest : public ::testing::TestWithParam<BoundaryCase> {};

// Each row either parses to exactly the expected boundary or fails with status 400 and a detail a
// client can read.
TEST_P(BoundaryTest, ReadsTheBoundaryParameter) {
  const auto& c = GetParam();
  const auto got = multipart_boundary(c.content_type);
  if (c.boundary.empty()) {
    ASSERT_FALSE(got);
    EXPECT_EQ(http_status(got.error().code), 400);
    EXPECT_FALSE(got.error().detail.empty());
  } else {
    // got.error() is read only inside the failure message, which gtest evaluates only when the
    // assertion fails, so it is never read on a success.
    ASSERT_TRUE(got) << got.error().detail;
    EXPECT_EQ(*got, c.boundary);
  }
}

// Accepted rows cover a quoted boundary holding a space and a semicolon, a mixed-case type with no
// space before the parameter, and another parameter ahead of boundary. Refused rows cover no
// parameter, an empty value, an unclosed quote, a type that is not multipart/form-data, and a
// 71-character boundary refused for its length alone.
INSTANTIATE_TEST_SUITE_P(
    Table, BoundaryTest,
    ::testing::Values(BoundaryCase{"multipart/form-data; boundary=abc", "abc"},
                      BoundaryCase{"Multipart/Form-Data;boundary=\"a b;c\"", "a b;c"},
                      BoundaryCase{"multipart/form-data; charset=utf-8; boundary=X-1", "X-1"},
                      BoundaryCase{"multipart/form-data", ""},
                      BoundaryCase{"multipart/form-data; boundary=", ""},
                      BoundaryCase{"multipart/form-data; boundary=\"open", ""},
                      BoundaryCase{"application/json", ""},
                      BoundaryCase{"multipart/mixed; boundary=abc", ""},
                      BoundaryCase{"multipart/form-data; boundary=" + std::string(71, 'x'), ""}));

// file_name is nullopt for a plain field, and content_type is empty when the part sends no
// Content-Type header, as the browser-form row shows.
struct ExpectedPart {
  std::string name;
  std::optional<std::string> file_name;
  std::string content_type;
  std::string data;
};

struct BodyCase {
  std::string label;
  std::string body;
  std::vector<ExpectedPart> parts;  // ignored when `valid` is false
  bool valid = true;
};

class ParseTest : public ::testing::TestWithParam<BodyCase> {};

TEST_P(ParseTest, SplitsPartsOrRefuses) {
  const auto& c = GetParam();
  // Every body row is parsed with the boundary BND, so a delimiter line reads --BND and the
  // closing one --BND--.
  const auto got = parse_multipart(c.body, "BND");
  if (!c.valid) {
    ASSERT_FALSE(got) << c.label;
    EXPECT_EQ(http_status(got.error().code), 400);
    EXPECT_FALSE(got.error().detail.empty());
    return;
  }
  // As above, the detail is read only if the parse unexpectedly failed.
  ASSERT_TRUE(got) << c.label << ": " << got.error().detail;
  ASSERT_EQ(got->size(), c.parts.size()) << c.label;
  for (std::size_t i = 0; i < c.parts.size(); ++i) {
    EXPECT_EQ((*got)[i].name, c.parts[i].name) << c.label;
    EXPECT_EQ((*got)[i].file_name, c.parts[i].file_name) << c.label;
    EXPECT_EQ((*got)[i].content_type, c.parts[i].content_type) << c.label;
    EXPECT_EQ((*got)[i].data, c.parts[i].data) << c.label;
  }
}

// The length 13 is given so the embedded NUL does not end the string. The data holds CR LF, a
// boundary-like --BN, a NUL and 0xFF, and must come back unchanged.
const std::string kBinary("\x89PNG\r\n--BN\r\n\0\xff", 13);

// Accepted rows show that header and parameter names are matched in any case. A preamble and an
// epilogue are skipped, spaces after a delimiter are allowed, and unquoted values work. A
// backslash escapes a quote in a file name, and boundary text inside data counts only after a CR
// LF. Each refused row breaks one rule of structure or headers, down to a delimiter followed by
// stray characters.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseTest,
    ::testing::Values(
        BodyCase{"browser form",
                 "--BND\r\nContent-Disposition: form-data; name=\"file\"; "
                 "filename=\"me.png\"\r\nContent-Type: "
                 "image/png\r\n\r\n" +
                     kBinary +
                     "\r\n--BND\r\nContent-Disposition: form-data; "
                     "name=\"name\"\r\n\r\nALEX\r\n--BND\r\n"
                     "Content-Disposition: form-data; name=\"theme\"\r\n\r\ngold\r\n--BND--\r\n",
                 {{"file", "me.png", "image/png", kBinary},
                  {"name", std::nullopt, "", "ALEX"},
                  {"theme", std::nullopt, "", "gold"}}},
        BodyCase{"upper-case header and parameter names",
                 "--BND\r\nCONTENT-DISPOSITION: form-data; NAME=\"file\"; FILENAME=\"Me.PNG\"\r\n"
                 "CONTENT-TYPE: image/png\r\n\r\nxyz\r\n--BND--",
                 {{"file", "Me.PNG", "image/png", "xyz"}}},
        BodyCase{"preamble, epilogue and padding",
                 "ignored preamble\r\n--BND  \r\ncontent-disposition: FORM-DATA; name=name\r\n\r\n "
                 " \r\n--BND--epilogue",
                 {{"name", std::nullopt, "", "  "}}},
        BodyCase{"empty value and escaped quote in file name",
                 "--BND\r\nContent-Disposition: form-data; "
                 "name=\"name\"\r\n\r\n\r\n--BND\r\nContent-Disposition: "
                 "form-data; name=\"file\"; filename=\"a\\\"b.jpg\"\r\n\r\nxyz\r\n--BND--",
                 {{"name", std::nullopt, "", ""}, {"file", "a\"b.jpg", "", "xyz"}}},
        BodyCase{"data that contains the boundary without CRLF before it",
                 "--BND\r\nContent-Disposition: form-data; name=\"x\"\r\n\r\na--BND b\r\n--BND--",
                 {{"x", std::nullopt, "", "a--BND b"}}},
        BodyCase{"no closing delimiter",
                 "--BND\r\nContent-Disposition: form-data; name=\"x\"\r\n\r\nabc",
                 {},
                 false},
        BodyCase{"no boundary at all", "just some text", {}, false},
        BodyCase{"headers never end",
                 "--BND\r\nContent-Disposition: form-data; name=\"x\"\r\n",
                 {},
                 false},
        BodyCase{"part without disposition",
                 "--BND\r\nContent-Type: text/plain\r\n\r\nabc\r\n--BND--",
                 {},
                 false},
        BodyCase{"disposition without name",
                 "--BND\r\nContent-Disposition: form-data\r\n\r\nabc\r\n--BND--",
                 {},
                 false},
        BodyCase{"not form-data",
                 "--BND\r\nContent-Disposition: attachment; name=\"x\"\r\n\r\nabc\r\n--BND--",
                 {},
                 false},
        BodyCase{"unclosed quote",
                 "--BND\r\nContent-Disposition: form-data; name=\"x\r\n\r\nabc\r\n--BND--",
                 {},
                 false},
        BodyCase{"header line without colon",
                 "--BND\r\nContent-Disposition: form-data; name=x\r\nbogus\r\n\r\na\r\n--BND--",
                 {},
                 false},
        BodyCase{"boundary line not ended",
                 "--BNDxx\r\nContent-Disposition: form-data; name=x\r\n\r\na\r\n--BND--",
                 {},
                 false}),
    [](const auto& param_info) {
      // Test names may hold only letters, digits and underscores, so every other character of the
      // label becomes an underscore.
      std::string name;
      for (const char c : param_info.param.label)
        name.push_back(std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
      return name;
    });

// The body holds kMaxFormParts + 1 well-formed parts, one over the limit, and must be refused as a
// whole with 400.
TEST(Multipart, RefusesTooManyParts) {
  std::string body;
  for (std::size_t i = 0; i <= kMaxFormParts; ++i)
    body += "--BND\r\nContent-Disposition: form-data; name=\"f\"\r\n\r\nv\r\n";
  body += "--BND--";
  const auto got = parse_multipart(body, "BND");
  ASSERT_FALSE(got);
  EXPECT_EQ(http_status(got.error().code), 400);
}

}  // namespace
}  // namespace morlix::render::core
