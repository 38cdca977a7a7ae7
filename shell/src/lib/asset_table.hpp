#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace morlix::shell {

// One file of the studio UI, stored as it is served: answering it costs one copy and no decoding.
struct StoredAsset {
  std::string_view key;
  std::span<const std::uint8_t> bytes;
};

struct DocumentHashes {
  std::string_view key;
  std::span<const std::string_view> hashes;
};

// The literal data the build generates; everything points at static storage.
struct AssetTable {
  std::span<const StoredAsset> entries;
  // Perfect-hash slots over the keys: index into `entries`, or -1.
  std::span<const std::int32_t> slots;
  std::uint32_t seed = 0;
  // Content-security-policy sources ("'sha256-…'") of the UI's script files.
  std::span<const std::string_view> script_hashes;
  std::span<const DocumentHashes> document_hashes;
};

}  // namespace morlix::shell
