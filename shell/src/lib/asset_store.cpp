/*
 * Read-only lookups in the build-generated table. A perfect-hash slot yields at most one candidate
 * entry, and a key comparison confirms it. Copies and hash lists are built only when they are
 * asked for.
 */
#include "asset_store.hpp"

#include "perfect_hash.hpp"

namespace morlix::shell {

std::optional<std::span<const std::uint8_t>> AssetStore::bytes(
    std::string_view key) const noexcept {
  if (table_.slots.empty()) return std::nullopt;
  const std::int32_t index = table_.slots[slot_of(key, table_.seed, table_.slots.size())];
  // A slot holds -1 for no entry, and the range check also rejects any index past the entries.
  if (index < 0 || static_cast<std::size_t>(index) >= table_.entries.size()) return std::nullopt;
  const StoredAsset& entry = table_.entries[static_cast<std::size_t>(index)];
  // An unknown key still hashes to some slot, so this comparison is what turns a wrong candidate
  // into absent.
  if (entry.key != key) return std::nullopt;
  return entry.bytes;
}

std::optional<std::vector<std::uint8_t>> AssetStore::get(std::string_view key) const {
  const auto stored = bytes(key);
  if (!stored) return std::nullopt;
  return std::vector<std::uint8_t>(stored->begin(), stored->end());
}

std::vector<std::string_view> AssetStore::script_hashes_for(std::string_view key) const {
  std::vector<std::string_view> out;
  for (const DocumentHashes& doc : table_.document_hashes) {
    if (doc.key == key) out.insert(out.end(), doc.hashes.begin(), doc.hashes.end());
  }
  // The shared script hashes always follow the per-document ones for the key.
  out.insert(out.end(), table_.script_hashes.begin(), table_.script_hashes.end());
  return out;
}

}  // namespace morlix::shell
