/*
 * Formats values as C++ source text for a code generator: string literals, numbers, flags,
 * optionals, string lists and whole byte-table declarations.
 */
#include "cpp_text.hpp"

#include <cstdio>
#include <sstream>

namespace morlix::shell::embed {

std::string cpp_literal(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7F && c != '"' && c != '\\' && c != '?') {
      out.push_back(c);
    } else {
      char buf[5];
      // Always three octal digits (255 is \377, so buf fits), so a following digit cannot join the
      // escape: byte 0x0A then '7' gives \0127.
      std::snprintf(buf, sizeof buf, "\\%03o", u);
      out += buf;
    }
  }
  return out + "\"";
}

std::string cpp_number(double v) {
  std::ostringstream out;
  // Default stream formatting keeps six significant digits, so 1234567 prints as 1.23457e+06.
  out << v;
  return out.str();
}

std::string cpp_flag(bool b) { return b ? "true" : "false"; }

std::string cpp_optional(const std::optional<std::string>& v) {
  return v ? cpp_literal(*v) : "std::nullopt";
}

std::string cpp_optional(const std::optional<double>& v) {
  return v ? cpp_number(*v) : "std::nullopt";
}

std::string cpp_string_vector(const std::vector<std::string>& items) {
  std::string out = "{";
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + cpp_literal(items[i]);
  return out + "}";
}

std::string cpp_byte_array(std::string_view name, const std::vector<std::uint8_t>& bytes) {
  std::ostringstream out;
  out << "constexpr std::array<std::uint8_t, " << bytes.size() << "> " << name << " = {";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i % 20 == 0) out << "\n   ";
    out << ' ' << static_cast<unsigned>(bytes[i]) << ',';
  }
  out << "\n};\n";
  return out.str();
}

std::string cpp_byte_literal(std::string_view name, const std::vector<std::uint8_t>& bytes) {
  constexpr std::size_t kLineBytes = 96;
  std::ostringstream out;
  // Size N + 1 holds the literal's closing zero: 200 bytes give [201] and pieces of 96, 96 and 8
  // that the compiler joins.
  out << "constexpr unsigned char " << name << "[" << bytes.size() + 1 << "] =";
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  for (std::size_t at = 0; at < text.size(); at += kLineBytes) {
    out << "\n    " << cpp_literal(text.substr(at, kLineBytes));
  }
  // Empty input makes no pieces, so an empty literal fills the one-element array.
  if (text.empty()) out << " \"\"";
  out << ";\n";
  return out.str();
}

}  // namespace morlix::shell::embed
