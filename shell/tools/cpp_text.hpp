#pragma once
// Values written as C++ source text for the generated context.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morlix::shell::embed {

// A string literal: octal escapes for everything outside plain printable ASCII.
std::string cpp_literal(std::string_view text);

std::string cpp_number(double v);
std::string cpp_flag(bool b);
std::string cpp_optional(const std::optional<std::string>& v);
std::string cpp_optional(const std::optional<double>& v);
std::string cpp_string_vector(const std::vector<std::string>& items);

// `constexpr std::array<std::uint8_t, N> name = {…};`
std::string cpp_byte_array(std::string_view name, const std::vector<std::uint8_t>& bytes);

// `constexpr unsigned char name[N + 1] = "…";`: compiles far faster than a list of numbers for
// large files. The array keeps the literal's closing zero, which a span over it leaves out.
std::string cpp_byte_literal(std::string_view name, const std::vector<std::uint8_t>& bytes);

}  // namespace morlix::shell::embed
