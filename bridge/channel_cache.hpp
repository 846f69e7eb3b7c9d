#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

#include "bridge/module.hpp"
#include "bridge/reply_forms.hpp"

namespace orvalis {

// Channel data held until the page fetches it. Each entry belongs to the
// document it was sent to: only that document can fetch it, and it goes
// with the document, so ids cannot be guessed across pages and unfetched
// data does not pile up. Any thread; one lock, an atomic id counter from 0.
class ChannelCache {
 public:
  std::uint32_t store(DocumentId owner, ChannelData data);
  // Removes and returns the entry if `requester` owns it.
  std::optional<ChannelData> take(DocumentId requester, std::uint32_t id);
  void drop_document(DocumentId document);
  std::size_t size() const;

 private:
  struct Entry {
    DocumentId owner;
    ChannelData data;
  };
  std::atomic<std::uint32_t> next_id_{0};
  mutable std::mutex mutex_;
  std::map<std::uint32_t, Entry> entries_;
};

}  // namespace orvalis
