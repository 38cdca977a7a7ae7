/*
 * Assembles multipart/form-data request bodies from a list of fields, with the matching
 * Content-Type header value, for tests that post the studio form. form_body writes each field as
 * one boundary-delimited part and then the closing delimiter. studio_form supplies the four usual
 * fields with a PNG photo.
 */
#pragma once
// Builds multipart/form-data bodies the way a browser does, for tests.
#include <optional>
#include <string>
#include <vector>

namespace morlix::render::testing {

// A set file_name adds a filename parameter to the part. An empty content_type leaves out the
// part's own Content-Type line.
struct FormField {
  std::string name;
  std::string value;
  std::optional<std::string> file_name;
  std::string content_type;
};

// Both form_content_type and form_body use this value, so the header and the body always name the
// same boundary.
inline constexpr const char* kFormBoundary = "----MorlixTestBoundary7MA4YWxkTrZu0gW";

inline std::string form_content_type() {
  return std::string("multipart/form-data; boundary=") + kFormBoundary;
}

inline std::string form_body(const std::vector<FormField>& fields) {
  std::string body;
  for (const auto& field : fields) {
    body += std::string("--") + kFormBoundary + "\r\nContent-Disposition: form-data; name=\"" +
            field.name + "\"";
    if (field.file_name) body += "; filename=\"" + *field.file_name + "\"";
    body += "\r\n";
    if (!field.content_type.empty()) body += "Content-Type: " + field.content_type + "\r\n";
    // The value is written raw with no escaping, so it must not contain the boundary line itself.
    body += "\r\n" + field.value + "\r\n";
  }
  // The closing delimiter is the boundary followed by two dashes. With no fields, the body is this
  // line alone.
  return body + "--" + kFormBoundary + "--\r\n";
}

inline std::string as_text(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// The studio's four fields, with a photo.
inline std::vector<FormField> studio_form(std::string photo, std::string name = "ALEX",
                                          std::string theme = "classic",
                                          std::string font_style = "solid") {
  return {{"file", std::move(photo), "photo.png", "image/png"},
          {"name", std::move(name), std::nullopt, ""},
          {"theme", std::move(theme), std::nullopt, ""},
          {"font_style", std::move(font_style), std::nullopt, ""}};
}

}  // namespace morlix::render::testing
