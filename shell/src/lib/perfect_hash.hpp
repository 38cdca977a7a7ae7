#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace morlix::shell {

// Seeded FNV-1a. The build searches for a seed under which every asset key lands in its own slot,
// so a lookup is one hash, one slot read and one key comparison.
constexpr std::uint32_t key_hash(std::string_view key, std::uint32_t seed) noexcept {
  std::uint32_t h = 2166136261u ^ seed;
  for (char c : key) {
    h ^= static_cast<std::uint8_t>(c);
    h *= 16777619u;
  }
  h ^= h >> 15;
  h *= 0x2c1b3c6du;
  h ^= h >> 12;
  return h;
}

constexpr std::size_t slot_of(std::string_view key, std::uint32_t seed,
                              std::size_t slot_count) noexcept {
  return static_cast<std::size_t>(key_hash(key, seed)) % slot_count;
}

// Slot table size for n keys: a power of two with at least twice as many slots as keys.
constexpr std::size_t slot_count_for(std::size_t key_count) noexcept {
  std::size_t n = 4;
  while (n < key_count * 2) n *= 2;
  return n;
}

struct PerfectHash {
  std::uint32_t seed = 0;
  // Index of the key in the input, or -1 for an empty slot.
  std::vector<std::int32_t> slots;
};

// Deterministic: tries seeds from 0 upwards; keys must be distinct.
inline std::optional<PerfectHash> find_perfect_hash(std::span<const std::string_view> keys) {
  const std::size_t slot_count = slot_count_for(keys.size());
  for (std::uint32_t seed = 0; seed < 1'000'000u; ++seed) {
    PerfectHash ph{seed, std::vector<std::int32_t>(slot_count, -1)};
    bool clash = false;
    for (std::size_t i = 0; i < keys.size() && !clash; ++i) {
      auto& slot = ph.slots[slot_of(keys[i], seed, slot_count)];
      if (slot != -1) {
        clash = true;
      } else {
        slot = static_cast<std::int32_t>(i);
      }
    }
    if (!clash) return ph;
  }
  return std::nullopt;
}

}  // namespace morlix::shell
