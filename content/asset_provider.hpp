#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/error.hpp"

namespace orvalis {

// One entry of an asset table, decompressed.
struct AssetEntry {
  std::string key;
  std::vector<std::uint8_t> bytes;
  bool operator==(const AssetEntry&) const = default;
};

// What the internal origin needs from the asset table; the context record
// holds the table through this interface.
class AssetProvider {
 public:
  virtual ~AssetProvider() = default;

  // Called once when the shell becomes ready.
  virtual void set_up() = 0;
  // Exact, case-sensitive lookup; the decompressed bytes, or nothing for a
  // missing key or an entry that does not decompress.
  virtual std::optional<std::vector<std::uint8_t>> find(std::string_view key) const = 0;
  // Every entry in table order; fails naming the first entry that does not
  // decompress.
  virtual Result<std::vector<AssetEntry>> entries() const = 0;
  // The global content-security-policy hashes, then those stored for key.
  virtual std::vector<std::string> csp_hashes(std::string_view key) const = 0;
};

}  // namespace orvalis
