#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace morlix::shell {

// Lower-cased text after the last '.', or the whole path when it has none.
std::string lower_extension(std::string_view path);

// Type from leading-byte signatures; empty when none matches.
std::string_view sniff_content_type(std::span<const std::uint8_t> bytes) noexcept;

// Extension (well-known text types), then signature, then extension (binary types), then
// "text/html".
std::string_view content_type_for(std::string_view path, std::span<const std::uint8_t> bytes);

}  // namespace morlix::shell
