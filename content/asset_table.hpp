#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "content/asset_provider.hpp"
#include "support/error.hpp"

namespace orvalis {

// An entry as stored: the key and its bytes compressed as one Brotli stream.
struct CompressedAsset {
  std::string key;
  std::vector<std::uint8_t> compressed;
};

// Immutable map from asset key to Brotli-compressed bytes, looked up through
// a perfect hash (one hash, one key comparison). Entries are decompressed
// afresh on every lookup; nothing is cached. Copies share the stored data.
class AssetTable final : public AssetProvider {
 public:
  // The table compiled into this executable; its data stays static.
  static AssetTable embedded();

  // A table over the given entries, kept in the given order. Fails for
  // duplicate keys.
  static Result<AssetTable> from_entries(
      std::vector<CompressedAsset> entries, std::vector<std::string> global_csp_hashes = {},
      std::vector<std::pair<std::string, std::vector<std::string>>> page_csp_hashes = {});

  void set_up() override;
  std::optional<std::vector<std::uint8_t>> find(std::string_view key) const override;
  Result<std::vector<AssetEntry>> entries() const override;
  std::vector<std::string> csp_hashes(std::string_view key) const override;

  // The stored (compressed) bytes of key, for diagnostics and tests.
  std::optional<std::span<const std::uint8_t>> compressed(std::string_view key) const;

 private:
  struct View {
    std::string_view key;
    std::span<const std::uint8_t> compressed;
  };
  struct Storage;

  AssetTable() = default;
  const View* lookup(std::string_view key) const;

  std::shared_ptr<const Storage> storage_;  // owns the data of from_entries tables
  std::vector<View> views_;
  std::vector<std::uint16_t> slots_;
  std::uint32_t seed_ = 0;
  std::vector<std::string> global_csp_hashes_;
  std::vector<std::pair<std::string, std::vector<std::string>>> page_csp_hashes_;
};

// Decompresses one complete Brotli stream through 4096-byte windows into a
// buffer whose initial capacity is the compressed size. Nothing for a stream
// that is corrupt, ends early or is followed by stray bytes.
std::optional<std::vector<std::uint8_t>> decompress_brotli(std::span<const std::uint8_t> compressed);

}  // namespace orvalis
