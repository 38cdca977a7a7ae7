/*
 * Parses a multipart/form-data upload. multipart_boundary takes the boundary from the request's
 * Content-Type, and parse_multipart splits the body on it into FormParts. Each part's data is a
 * view into the body, so the body must outlive the parts. Each part's header block goes through
 * parse_part_headers, and both header parsers share parse_params for `; key=value` lists. Every
 * refusal is a request_invalid error with a short reason.
 */
#include "morlix/render/core/multipart.hpp"

#include <algorithm>

#include "morlix/render/core/ascii.hpp"

namespace morlix::render::core {
namespace {

// The cap is checked after the blank line is found, so any longer header block is refused before
// it is parsed.
constexpr std::size_t kMaxPartHeaderBytes = 16 * 1024;
// This is the boundary length limit of the multipart standard, which allows 1 to 70 characters.
// Both multipart_boundary and parse_multipart hold to it.
constexpr std::size_t kMaxBoundaryLength = 70;

struct Param {
  std::string name;  // lower case
  std::string value;
};

// Parses `; key=value; key="quoted"` after a header's main value. Returns false on a broken quote.
bool parse_params(std::string_view rest, std::vector<Param>& out) {
  // Each round skips separators, reads a key up to '=' or ';', then an optional value. For
  // example, `name="a\"b"; filename=x.png` gives name=a"b and filename=x.png. A key with no '=' is
  // kept with an empty value, and an empty key is dropped.
  std::size_t i = 0;
  while (i < rest.size()) {
    while (i < rest.size() && (rest[i] == ';' || rest[i] == ' ' || rest[i] == '\t')) ++i;
    if (i >= rest.size()) break;
    const std::size_t key_start = i;
    while (i < rest.size() && rest[i] != '=' && rest[i] != ';') ++i;
    Param param{ascii_lowered(trim(rest.substr(key_start, i - key_start))), {}};
    if (i < rest.size() && rest[i] == '=') {
      ++i;
      while (i < rest.size() && (rest[i] == ' ' || rest[i] == '\t')) ++i;
      if (i < rest.size() && rest[i] == '"') {
        ++i;
        bool closed = false;
        while (i < rest.size()) {
          const char c = rest[i++];
          if (c == '"') {
            closed = true;
            break;
          }
          if (c == '\\' && i < rest.size() && (rest[i] == '"' || rest[i] == '\\')) {
            param.value.push_back(rest[i++]);
          } else {
            param.value.push_back(c);
          }
        }
        if (!closed) return false;
      } else {
        const std::size_t value_start = i;
        while (i < rest.size() && rest[i] != ';') ++i;
        param.value = std::string(trim(rest.substr(value_start, i - value_start)));
      }
    }
    if (!param.name.empty()) out.push_back(std::move(param));
  }
  return true;
}

const Param* find_param(const std::vector<Param>& params, std::string_view name) {
  // When a name repeats, the first occurrence wins.
  const auto it = std::ranges::find_if(params, [&](const Param& p) { return p.name == name; });
  return it == params.end() ? nullptr : &*it;
}

std::unexpected<Error> malformed(std::string_view why) {
  return fail(ErrorCode::request_invalid,
              "The upload is not a well-formed multipart form: " + std::string(why) + ".");
}

// Reads the header block of one part into `part`.
Status parse_part_headers(std::string_view block, FormPart& part) {
  bool has_disposition = false;
  std::size_t pos = 0;
  while (pos < block.size()) {
    // A last line without CRLF runs to the block's end. pos then passes the size, which ends the
    // loop.
    std::size_t end = block.find("\r\n", pos);
    if (end == std::string_view::npos) end = block.size();
    const std::string_view line = block.substr(pos, end - pos);
    pos = end + 2;
    if (line.empty()) continue;
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return malformed("a part header has no colon");
    const std::string name = ascii_lowered(trim(line.substr(0, colon)));
    const std::string_view value = trim(line.substr(colon + 1));
    if (name == "content-disposition") {
      // With no ';', semi is npos and substr takes the whole value. That value must still be
      // form-data, and the part then fails for having no name.
      const auto semi = value.find(';');
      if (ascii_lowered(trim(value.substr(0, semi))) != "form-data")
        return malformed("a part is not form-data");
      std::vector<Param> params;
      if (semi != std::string_view::npos && !parse_params(value.substr(semi + 1), params)) {
        return malformed("a quoted parameter is not closed");
      }
      const Param* field = find_param(params, "name");
      if (field == nullptr) return malformed("a part has no field name");
      part.name = field->value;
      // filename* alone sets an empty file name rather than none; its encoded value is never read.
      // Headers other than these two are ignored, and a repeated one overwrites the earlier value.
      if (const Param* file = find_param(params, "filename"))
        part.file_name = file->value;
      else if (find_param(params, "filename*") != nullptr)
        part.file_name = std::string();
      has_disposition = true;
    } else if (name == "content-type") {
      part.content_type = std::string(value);
    }
  }
  if (!has_disposition) return malformed("a part has no Content-Disposition");
  return {};
}

}  // namespace

Result<std::string> multipart_boundary(std::string_view content_type) {
  // A bare type with no ';' also lands here, with the message telling the client what to send.
  const auto semi = content_type.find(';');
  if (ascii_lowered(trim(content_type.substr(0, semi))) != "multipart/form-data" ||
      semi == std::string_view::npos) {
    return fail(ErrorCode::request_invalid,
                "Send the photo as a multipart/form-data form with a file field.");
  }
  std::vector<Param> params;
  if (!parse_params(content_type.substr(semi + 1), params))
    return malformed("the boundary quote is not closed");
  const Param* boundary = find_param(params, "boundary");
  if (boundary == nullptr || boundary->value.empty() ||
      boundary->value.size() > kMaxBoundaryLength) {
    return malformed("the Content-Type has no usable boundary");
  }
  return boundary->value;
}

Result<std::vector<FormPart>> parse_multipart(std::string_view body, std::string_view boundary) {
  if (boundary.empty() || boundary.size() > kMaxBoundaryLength)
    return malformed("the boundary is empty or too long");
  const std::string dash_boundary = "--" + std::string(boundary);
  // The CRLF before the dashes belongs to the delimiter, so it never ends up in a part's data.
  const std::string delimiter = "\r\n" + dash_boundary;

  // The first delimiter may open the body directly or follow a preamble.
  std::size_t pos;
  // Text before the first delimiter (a preamble) is skipped, but only when a CRLF precedes the
  // delimiter.
  if (body.starts_with(dash_boundary)) {
    pos = dash_boundary.size();
  } else {
    const auto found = body.find(delimiter);
    if (found == std::string_view::npos) return malformed("the boundary never occurs");
    pos = found + delimiter.size();
  }

  std::vector<FormPart> parts;
  while (true) {
    // After a delimiter: "--" closes the body; otherwise optional padding and CRLF.
    if (body.substr(pos).starts_with("--")) return parts;
    while (pos < body.size() && (body[pos] == ' ' || body[pos] == '\t')) ++pos;
    if (!body.substr(pos).starts_with("\r\n")) return malformed("a boundary line is not ended");
    pos += 2;

    // The part limit is checked before each new part is read, so a body never yields more than
    // kMaxFormParts parts.
    if (parts.size() == kMaxFormParts) return malformed("there are too many parts");
    FormPart part;
    std::size_t headers_end;
    // A blank line straight after the boundary line means the part has no headers.
    // parse_part_headers then gets an empty block and refuses the part for lacking
    // Content-Disposition.
    if (body.substr(pos).starts_with("\r\n")) {
      headers_end = pos;  // a part with no headers at all
    } else {
      headers_end = body.find("\r\n\r\n", pos);
      if (headers_end == std::string_view::npos) return malformed("a part's headers are not ended");
    }
    if (headers_end - pos > kMaxPartHeaderBytes) return malformed("a part's headers are too long");
    if (auto ok = parse_part_headers(body.substr(pos, headers_end - pos), part); !ok) {
      return std::unexpected(ok.error());
    }
    // This skips the blank line: 2 bytes when there are no headers, otherwise the 4 bytes of
    // \r\n\r\n. For example, with pos 10 and headers ending at 40, the data starts at 44.
    const std::size_t data_start = headers_end + (headers_end == pos ? 2 : 4);
    // The data runs up to the next delimiter, which may come at once and give an empty part.
    const auto data_end = body.find(delimiter, data_start);
    if (data_end == std::string_view::npos) return malformed("the body ends inside a part");
    part.data = body.substr(data_start, data_end - data_start);
    parts.push_back(std::move(part));
    pos = data_end + delimiter.size();
  }
}

}  // namespace morlix::render::core
