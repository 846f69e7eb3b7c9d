#pragma once

// Helpers to build asset tables with chosen contents in tests.
#include <brotli/encode.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "content/asset_table.hpp"

namespace orvalis::test {

inline std::vector<std::uint8_t> brotli(std::string_view text) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  std::size_t size = out.size();
  BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                        reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data());
  out.resize(size);
  return out;
}

inline std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

inline std::string text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// A table of (key, plain text) entries, each compressed as one stream.
inline AssetTable table_of(std::vector<std::pair<std::string, std::string>> pages) {
  std::vector<CompressedAsset> entries;
  for (auto& [key, page] : pages) entries.push_back({key, brotli(page)});
  return AssetTable::from_entries(std::move(entries)).value();
}

}  // namespace orvalis::test
