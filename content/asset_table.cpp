/*
 * Serves Brotli-compressed assets from a table filled once, by embedded() or from_entries(). Both
 * produce views in table order plus a slot array and the seed it was computed with. lookup()
 * hashes a key to one slot and confirms it with one comparison; find() and entries() then
 * decompress the bytes a view points to. The views own nothing, so their data must outlive the
 * table and its copies.
 */
#include "content/asset_table.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>

#include "content/asset_key_hash.hpp"
#include "content/embedded_assets.hpp"

namespace orvalis {

// Owns the keys and bytes that the views of a from_entries table point into. Copies of the table
// share it through the shared_ptr, so their copied views stay valid.
struct AssetTable::Storage {
  std::vector<CompressedAsset> entries;
};

namespace {

constexpr std::size_t kWindow = 4096;

// Lets unique_ptr free the decoder on each return path of the function below.
struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

}  // namespace

std::optional<std::vector<std::uint8_t>> decompress_brotli(std::span<const std::uint8_t> compressed) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> state(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!state) return std::nullopt;

  std::vector<std::uint8_t> out;
  out.reserve(compressed.size());
  std::array<std::uint8_t, kWindow> window;
  std::size_t consumed = 0;
  for (;;) {
    // Each pass resumes at consumed: a 5000-byte stream offers 4096 bytes first, then the
    // remaining 904 once those are taken.
    std::size_t available_in = std::min(kWindow, compressed.size() - consumed);
    const std::uint8_t* next_in = compressed.data() + consumed;
    std::size_t available_out = window.size();
    std::uint8_t* next_out = window.data();
    const auto result =
        BrotliDecoderDecompressStream(state.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    consumed = static_cast<std::size_t>(next_in - compressed.data());
    // next_out marks the end of what this pass wrote. Appending comes before the result is
    // examined because the final pass can carry output too.
    out.insert(out.end(), window.data(), next_out);
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // Bytes after the end of the stream mean the entry is not what was stored.
        if (consumed != compressed.size()) return std::nullopt;
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        if (consumed == compressed.size()) return std::nullopt;  // ended early
        break;
      // The window filled up. The next pass offers it again from the start, possibly with no input
      // left, since the decoder can still hold pending output.
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        break;
      case BROTLI_DECODER_RESULT_ERROR:
        return std::nullopt;
    }
  }
}

AssetTable AssetTable::embedded() {
  const EmbeddedAssetData& data = embedded_asset_data();
  AssetTable table;
  // These views refer to the embedded static data, so storage_ stays null.
  for (const auto& entry : data.entries) table.views_.push_back({entry.key, entry.compressed});
  // Slots and seed belong together: with another seed the same keys would hash to other slots and
  // lookups would miss.
  table.slots_.assign(data.slots.begin(), data.slots.end());
  table.seed_ = data.seed;
  table.global_csp_hashes_.assign(data.global_csp_hashes.begin(), data.global_csp_hashes.end());
  for (const auto& page : data.page_csp_hashes) {
    table.page_csp_hashes_.emplace_back(std::string(page.key),
                                        std::vector<std::string>(page.hashes.begin(), page.hashes.end()));
  }
  return table;
}

Result<AssetTable> AssetTable::from_entries(
    std::vector<CompressedAsset> entries, std::vector<std::string> global_csp_hashes,
    std::vector<std::pair<std::string, std::vector<std::string>>> page_csp_hashes) {
  // The entries reach their final place before a view is taken. A short key may be stored inside
  // its std::string object, so relocating an element afterwards would leave its view dangling.
  auto storage = std::make_shared<Storage>(Storage{std::move(entries)});
  std::vector<std::string_view> keys;
  for (const auto& entry : storage->entries) keys.push_back(entry.key);
  auto hash = find_perfect_hash(keys);
  if (!hash) return fail("asset table keys must be distinct");

  AssetTable table;
  for (const auto& entry : storage->entries) table.views_.push_back({entry.key, entry.compressed});
  table.slots_ = std::move(hash->slots);
  table.seed_ = hash->seed;
  table.storage_ = std::move(storage);
  table.global_csp_hashes_ = std::move(global_csp_hashes);
  table.page_csp_hashes_ = std::move(page_csp_hashes);
  return table;
}

void AssetTable::set_up() {}

const AssetTable::View* AssetTable::lookup(std::string_view key) const {
  // Keeps the modulo below from dividing by zero.
  if (slots_.empty()) return nullptr;
  const std::uint16_t slot = slots_[asset_key_hash(key, seed_) % slots_.size()];
  // A slot holds the entry index plus one: 3 means views_[2], and 0 means that no entry hashes
  // here.
  if (slot == 0) return nullptr;
  const View& view = views_[slot - 1];
  // The hash separates only the keys it was built from; a foreign key can land on an occupied
  // slot, so the comparison decides.
  return view.key == key ? &view : nullptr;
}

std::optional<std::vector<std::uint8_t>> AssetTable::find(std::string_view key) const {
  const View* view = lookup(key);
  if (!view) return std::nullopt;
  return decompress_brotli(view->compressed);
}

std::optional<std::span<const std::uint8_t>> AssetTable::compressed(std::string_view key) const {
  const View* view = lookup(key);
  if (!view) return std::nullopt;
  return view->compressed;
}

Result<std::vector<AssetEntry>> AssetTable::entries() const {
  std::vector<AssetEntry> result;
  result.reserve(views_.size());
  for (const auto& view : views_) {
    auto bytes = decompress_brotli(view.compressed);
    // One bad entry fails the whole call; the entries decompressed so far are dropped.
    if (!bytes) return fail("asset entry does not decompress: " + std::string(view.key));
    result.push_back({std::string(view.key), std::move(*bytes)});
  }
  return result;
}

std::vector<std::string> AssetTable::csp_hashes(std::string_view key) const {
  std::vector<std::string> result = global_csp_hashes_;
  // A linear scan without an early exit: a page listed twice contributes both lists, and an
  // unknown key gets the global hashes alone.
  for (const auto& [page, hashes] : page_csp_hashes_) {
    if (page == key) result.insert(result.end(), hashes.begin(), hashes.end());
  }
  return result;
}

}  // namespace orvalis
