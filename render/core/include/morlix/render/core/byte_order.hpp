#pragma once
// Fixed-size integers read from byte buffers in a stated byte order. Callers check the bounds.
#include <cstddef>
#include <cstdint>
#include <span>

namespace morlix::render::core {

inline std::uint32_t be16(std::span<const std::uint8_t> b, std::size_t at) {
  return (std::uint32_t{b[at]} << 8) | b[at + 1];
}
inline std::uint32_t be32(std::span<const std::uint8_t> b, std::size_t at) {
  return (be16(b, at) << 16) | be16(b, at + 2);
}
inline std::uint32_t le16(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint32_t{b[at]} | (std::uint32_t{b[at + 1]} << 8);
}
inline std::uint32_t le24(std::span<const std::uint8_t> b, std::size_t at) {
  return le16(b, at) | (std::uint32_t{b[at + 2]} << 16);
}
inline std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at) {
  return le24(b, at) | (std::uint32_t{b[at + 3]} << 24);
}

}  // namespace morlix::render::core
