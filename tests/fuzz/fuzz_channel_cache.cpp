// The channel-data cache driven by a sequence of stores, fetches and
// document ends, beside a plain model of what it must hold.
//
// Property: ids are fresh (0, 1, 2, … in store order); an entry is handed
// out once, only to the document it was stored for, exactly as stored; a
// fetch by another document (or by no document, id 0) neither gets nor
// removes it; a gone document's entries are gone; the size is always the
// model's.
#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <variant>

#include "bridge/channel_cache.hpp"
#include "tests/fuzz/fuzz_check.hpp"

using namespace orvalis;
using fuzz::require;

namespace {

bool same(const ChannelData& a, const ChannelData& b) {
  if (a.index() != b.index()) return false;
  if (const auto* json = std::get_if<OkJson>(&a)) return json->text == std::get<OkJson>(b).text;
  return std::get<OkRaw>(a).bytes == std::get<OkRaw>(b).bytes;
}

}  // namespace

// Input: operations of three bytes each: kind, document (0-3), argument.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ChannelCache cache;
  std::map<std::uint32_t, std::pair<DocumentId, ChannelData>> model;
  std::uint32_t next = 0;
  for (std::size_t at = 0; at + 3 <= size; at += 3) {
    const std::uint8_t kind = data[at] % 4;
    const DocumentId document = data[at + 1] % 4;
    const std::uint8_t argument = data[at + 2];
    if (kind == 0 || kind == 1) {
      ChannelData stored = kind == 0 ? ChannelData{OkJson{std::string(argument, '[')}}
                                     : ChannelData{OkRaw{RawBytes(argument, argument)}};
      const std::uint32_t id = cache.store(document, stored);
      require(id == next++, "ids count up from 0 in store order");
      require(!model.contains(id), "an id is never handed out twice");
      model.emplace(id, std::make_pair(document, std::move(stored)));
    } else if (kind == 2) {
      // Mostly ids that exist, sometimes the next one or beyond.
      const std::uint32_t id = next == 0 ? argument : static_cast<std::uint32_t>(argument % (next + 2));
      auto taken = cache.take(document, id);
      auto it = model.find(id);
      const bool owned = it != model.end() && document != 0 && it->second.first == document;
      require(taken.has_value() == owned, "only the owning document fetches an entry");
      if (owned) {
        require(same(*taken, it->second.second), "the entry comes back as stored");
        model.erase(it);
        require(!cache.take(document, id), "an entry is fetched once");
      }
    } else {
      cache.drop_document(document);
      std::erase_if(model, [&](const auto& entry) { return entry.second.first == document; });
    }
    require(cache.size() == model.size(), "the cache holds what the model holds");
  }
  return 0;
}
