/*
 * Keeps the ids in a map of maps, document first, so an id held by another document is simply not
 * found. The counter is shared by all documents: if one adds an object and gets 1, the next
 * document's first object gets 2.
 */
#include "modules/resource_table.hpp"

namespace orvalis {

namespace {

std::unexpected<Error> not_found(ResourceId id) { return fail("resource id " + std::to_string(id) + " not found"); }

}  // namespace

ResourceId ResourceTable::add(DocumentId document, std::shared_ptr<Resource> resource) {
  const ResourceId id = next_id_++;
  documents_[document].emplace(id, std::move(resource));
  return id;
}

ResourceId ResourceTable::id_for(DocumentId document, const std::shared_ptr<Resource>& resource) {
  if (auto it = documents_.find(document); it != documents_.end()) {
    // Compares pointers, not contents; an object added twice gives its lowest id.
    for (const auto& [id, held] : it->second)
      if (held == resource) return id;
  }
  return add(document, resource);
}

Result<std::shared_ptr<Resource>> ResourceTable::get(DocumentId document, ResourceId id) const {
  auto it = documents_.find(document);
  if (it == documents_.end()) return not_found(id);
  auto found = it->second.find(id);
  if (found == it->second.end()) return not_found(id);
  return found->second;
}

Result<void> ResourceTable::close(DocumentId document, ResourceId id) {
  auto it = documents_.find(document);
  if (it == documents_.end() || it->second.erase(id) == 0) return not_found(id);
  // Takes the inner map away with its last id, so documents_ holds no empty maps.
  if (it->second.empty()) documents_.erase(it);
  return {};
}

void ResourceTable::drop_document(DocumentId document) { documents_.erase(document); }

std::size_t ResourceTable::size(DocumentId document) const {
  auto it = documents_.find(document);
  return it == documents_.end() ? 0 : it->second.size();
}

}  // namespace orvalis
