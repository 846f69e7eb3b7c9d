/*
 * Keeps channel data under a fresh numeric id and gives it out once: store adds an entry, take
 * moves it out for its owner, and drop_document clears what a document left unfetched.
 */
#include "bridge/channel_cache.hpp"

#include <utility>

namespace orvalis {

std::uint32_t ChannelCache::store(DocumentId owner, ChannelData data) {
  std::lock_guard lock(mutex_);
  // After the counter wraps, ids still held are skipped rather than replaced.
  std::uint32_t id = next_id_.fetch_add(1);
  while (entries_.contains(id)) id = next_id_.fetch_add(1);
  entries_.emplace(id, Entry{owner, std::move(data)});
  return id;
}

std::optional<ChannelData> ChannelCache::take(DocumentId requester, std::uint32_t id) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(id);
  // Document id 0 is refused even if an entry was stored under it, and a refusal leaves the entry
  // in place for its owner.
  if (it == entries_.end() || requester == 0 || it->second.owner != requester) return std::nullopt;
  ChannelData data = std::move(it->second.data);
  entries_.erase(it);
  return data;
}

void ChannelCache::drop_document(DocumentId document) {
  std::lock_guard lock(mutex_);
  std::erase_if(entries_, [&](const auto& entry) { return entry.second.owner == document; });
}

std::size_t ChannelCache::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

}  // namespace orvalis
