#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace morlix::shell {

inline constexpr std::size_t kBrotliChunkBytes = 4096;

// Decodes one complete Brotli stream into a fresh buffer (reserved at the stream's size).
// Absent when the stream is damaged, truncated or followed by stray bytes.
std::optional<std::vector<std::uint8_t>> decompress_brotli(std::span<const std::uint8_t> stream);

}  // namespace morlix::shell
