#pragma once
// multipart/form-data bodies (RFC 7578), parsed without copying the part contents.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "morlix/render/result.hpp"

namespace morlix::render::core {

struct FormPart {
  std::string name;
  std::optional<std::string> file_name;  // present for file fields
  std::string content_type;              // as declared; may be empty
  std::string_view data;                 // points into the parsed body
};

inline constexpr std::size_t kMaxFormParts = 32;

// The boundary parameter of a multipart/form-data Content-Type, or request_invalid.
Result<std::string> multipart_boundary(std::string_view content_type);

// Splits `body` by `boundary`. request_invalid with a reason when the body is not well formed.
Result<std::vector<FormPart>> parse_multipart(std::string_view body, std::string_view boundary);

}  // namespace morlix::render::core
