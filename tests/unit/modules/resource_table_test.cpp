#include "modules/resource_table.hpp"

#include <gtest/gtest.h>

#include "modules/image_resource.hpp"
#include "modules/menu_entry.hpp"

namespace orvalis {
namespace {

std::shared_ptr<ImageResource> image() { return *ImageResource::create(RawBytes(4, 0), 1, 1); }

TEST(ResourceTable, IdsBelongToTheirDocument) {
  ResourceTable table;
  const ResourceId a = table.add(1, image());
  const ResourceId b = table.add(2, image());
  EXPECT_NE(a, b);
  EXPECT_TRUE(table.get(1, a));
  // Another document cannot reach the object by guessing its id.
  EXPECT_EQ(table.get(2, a).error().message, "resource id " + std::to_string(a) + " not found");
  EXPECT_EQ(table.close(2, a).error().message, "resource id " + std::to_string(a) + " not found");
  EXPECT_TRUE(table.get(1, a));
}

TEST(ResourceTable, CloseAndDocumentGone) {
  ResourceTable table;
  auto kept = image();
  const ResourceId a = table.add(1, kept);
  const ResourceId b = table.add(1, image());
  ASSERT_TRUE(table.close(1, a));
  EXPECT_FALSE(table.get(1, a));
  EXPECT_FALSE(table.close(1, a));  // twice: the second is an error
  // Ids are never reused, so a stale id cannot reach a newer object.
  const ResourceId c = table.add(1, image());
  EXPECT_NE(c, a);
  table.drop_document(1);
  EXPECT_EQ(table.size(1), 0u);
  EXPECT_FALSE(table.get(1, b));
  EXPECT_FALSE(table.get(1, c));
  EXPECT_EQ(kept.use_count(), 1);  // the table let go of what it held
}

TEST(ResourceTable, TypedLookupSaysWhatItFound) {
  ResourceTable table;
  const ResourceId menu = table.add(1, std::make_shared<MenuEntry>(MenuKind::Menu, "m"));
  auto as_image = table.get_as<ImageResource>(1, menu, "an image");
  ASSERT_FALSE(as_image);
  EXPECT_EQ(as_image.error().message, "resource id " + std::to_string(menu) + " is a menu, not an image");
}

TEST(ResourceTable, IdForReusesTheDocumentsId) {
  ResourceTable table;
  auto entry = std::make_shared<MenuEntry>(MenuKind::MenuItem, "i");
  const ResourceId first = table.add(1, entry);
  EXPECT_EQ(table.id_for(1, entry), first);
  ASSERT_TRUE(table.close(1, first));
  const ResourceId again = table.id_for(1, entry);  // handed out anew once closed
  EXPECT_NE(again, first);
  EXPECT_NE(table.id_for(2, entry), again);  // each document its own id
}

}  // namespace
}  // namespace orvalis
