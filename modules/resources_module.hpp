#pragma once

#include <memory>

#include "bridge/module.hpp"
#include "modules/resource_table.hpp"

namespace orvalis {

// "resources": closes a page's resource ids; empties a document's part of the
// table when the document goes.
std::unique_ptr<Module> make_resources_module(std::shared_ptr<ResourceTable> resources);

// "image": images from RGBA, from image bytes or from an image file, read
// back as RGBA and size.
std::unique_ptr<Module> make_image_module(std::shared_ptr<ResourceTable> resources);

}  // namespace orvalis
