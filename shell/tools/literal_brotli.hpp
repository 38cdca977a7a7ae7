#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace morlix::shell {

// A Brotli stream (22-bit window) made of one compressed meta-block that carries every byte as a
// literal with a flat 8-bit code. Used for incompressible files, where the library encoder would
// fall back to raw meta-blocks; this keeps every stored stream a single last meta-block.
// Absent for empty input or input longer than one insert command can carry.
std::optional<std::vector<std::uint8_t>> literal_brotli_stream(std::span<const std::uint8_t> data);

}  // namespace morlix::shell
