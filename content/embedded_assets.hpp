#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace orvalis {

// The layout of the asset table that the packer writes at build time, one per
// service variant. All of it is static data of the executable.
struct EmbeddedAsset {
  std::string_view key;
  std::span<const std::uint8_t> compressed;  // one Brotli stream
};

struct EmbeddedCspEntry {
  std::string_view key;
  std::span<const std::string_view> hashes;
};

struct EmbeddedAssetData {
  std::span<const EmbeddedAsset> entries;  // sorted by key; this is table order
  std::span<const std::uint16_t> slots;    // see PerfectHash
  std::uint32_t seed = 0;
  std::span<const std::string_view> global_csp_hashes;
  std::span<const EmbeddedCspEntry> page_csp_hashes;
};

// Defined by the generated source of the variant the program links.
const EmbeddedAssetData& embedded_asset_data();

}  // namespace orvalis
