#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "asset_table.hpp"

namespace morlix::shell {

// Immutable view of the compiled-in UI files. Safe to share between threads without locks.
class AssetStore {
 public:
  constexpr AssetStore() = default;
  constexpr explicit AssetStore(AssetTable table) : table_(table) {}

  // The stored bytes of exactly this key (byte-for-byte comparison).
  std::optional<std::span<const std::uint8_t>> bytes(std::string_view key) const noexcept;

  // The bytes of this key in a fresh buffer, which an answer can own; absent when missing.
  std::optional<std::vector<std::uint8_t>> get(std::string_view key) const;

  // Per-document hashes of the key (none are configured) followed by the script hash list.
  std::vector<std::string_view> script_hashes_for(std::string_view key) const;

  std::span<const StoredAsset> entries() const noexcept { return table_.entries; }
  std::span<const std::string_view> script_hashes() const noexcept { return table_.script_hashes; }

 private:
  AssetTable table_{};
};

}  // namespace morlix::shell
