#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "bridge/module.hpp"
#include "support/error.hpp"

namespace orvalis {

using ResourceId = std::uint32_t;

// A shell-side object handed to a page by id (an image, a menu, a menu item).
class Resource {
 public:
  virtual ~Resource() = default;
  // What the object is, for error texts: "image", "menu", "menu item".
  virtual std::string_view kind() const = 0;
};

// The objects that pages hold by id. Each document has its own ids and sees
// only its own objects; when the document goes (navigation, reload, its view
// destroyed) everything it held is dropped. Objects are shared: a menu keeps
// its items alive after a page has closed their ids.
class ResourceTable {
 public:
  ResourceId add(DocumentId document, std::shared_ptr<Resource> resource);
  // The id the document already holds for this object, or a new one.
  ResourceId id_for(DocumentId document, const std::shared_ptr<Resource>& resource);
  // Fails with "resource id N not found" for an id the document does not hold.
  Result<std::shared_ptr<Resource>> get(DocumentId document, ResourceId id) const;
  template <typename T>
  Result<std::shared_ptr<T>> get_as(DocumentId document, ResourceId id, std::string_view expected) const {
    auto found = get(document, id);
    if (!found) return std::unexpected(found.error());
    if (auto typed = std::dynamic_pointer_cast<T>(*found)) return typed;
    return fail("resource id " + std::to_string(id) + " is a " + std::string((*found)->kind()) + ", not " +
                std::string(expected));
  }
  // Removes the id; fails when the document holds no such id.
  Result<void> close(DocumentId document, ResourceId id);
  void drop_document(DocumentId document);
  std::size_t size(DocumentId document) const;

 private:
  // Ids count up per table and are never reused, so a stale id cannot reach a
  // newer object.
  ResourceId next_id_ = 1;
  std::map<DocumentId, std::map<ResourceId, std::shared_ptr<Resource>>> documents_;
};

}  // namespace orvalis
