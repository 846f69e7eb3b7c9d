#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// Shared by the build-time packer and the run-time table, so both place a key
// in the same slot. Header-only because the packer is built for the host
// without the core library.
namespace orvalis {

// FNV-1a over the key, started from a seed, with a final avalanche so that
// nearby seeds give unrelated slot layouts.
constexpr std::uint32_t asset_key_hash(std::string_view key, std::uint32_t seed) {
  std::uint32_t hash = 2166136261u ^ seed;
  for (char c : key) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  hash ^= hash >> 16;
  hash *= 0x7feb352du;
  hash ^= hash >> 15;
  return hash;
}

// A collision-free placement: slots[hash % slots.size()] is the entry's index
// plus one, 0 marks an empty slot.
struct PerfectHash {
  std::uint32_t seed = 0;
  std::vector<std::uint16_t> slots;
};

// Finds a small table (at least one slot per key) and a seed that puts every
// key in its own slot, growing the table when a few hundred seeds fail. Keys must be distinct; nothing is returned
// for duplicate keys or more keys than a slot index can hold.
inline std::optional<PerfectHash> find_perfect_hash(const std::vector<std::string_view>& keys) {
  constexpr std::uint32_t kSeedsPerSize = 256;
  if (keys.size() >= 0xffff) return std::nullopt;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    for (std::size_t j = i + 1; j < keys.size(); ++j) {
      if (keys[i] == keys[j]) return std::nullopt;
    }
  }
  for (std::size_t size = keys.empty() ? 1 : keys.size();; size += 1 + size / 8) {
    for (std::uint32_t seed = 0; seed < kSeedsPerSize; ++seed) {
      PerfectHash result{seed, std::vector<std::uint16_t>(size, 0)};
      bool placed = true;
      for (std::size_t i = 0; i < keys.size() && placed; ++i) {
        auto& slot = result.slots[asset_key_hash(keys[i], seed) % size];
        placed = slot == 0;
        if (placed) slot = static_cast<std::uint16_t>(i + 1);
      }
      if (placed) return result;
    }
  }
}

}  // namespace orvalis
