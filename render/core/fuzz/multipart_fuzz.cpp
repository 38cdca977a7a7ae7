// Input: a Content-Type line, a newline, then the body.
#include <cstdint>
#include <string_view>

#include "morlix/render/core/multipart.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // The input is split at its first newline. With no newline, the whole input is the header and
  // the body is empty.
  const auto newline = input.find('\n');
  const std::string_view header = input.substr(0, newline);
  const std::string_view body =
      newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);
  using namespace morlix::render::core;
  const auto boundary = multipart_boundary(header);
  // Input the parser refuses ends the run quietly; only accepted parses have their parts checked.
  if (!boundary) return 0;
  const auto parts = parse_multipart(body, *boundary);
  if (!parts) return 0;
  for (const FormPart& part : *parts) {
    // Every part's data must lie inside the body.
    if (part.data.data() < body.data() ||
        part.data.data() + part.data.size() > body.data() + body.size())
      __builtin_trap();
  }
  return 0;
}
