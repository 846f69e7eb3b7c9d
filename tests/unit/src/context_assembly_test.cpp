#include <gtest/gtest.h>

#include "config/product.hpp"
#include "src/shell_context.hpp"

namespace orvalis {
namespace {

// The assembly gathers the record from its sources; the sources' own values
// are pinned by their tests.
TEST(ContextAssembly, GathersTheRecordFromItsSources) {
  auto context = assemble_context();
  ASSERT_TRUE(context) << context.error().message;

  EXPECT_EQ(context->config.identifier, make_app_config().identifier);
  EXPECT_EQ(context->package_info.name, context->config.product_name);
  EXPECT_EQ(context->package_info.package_name, kPackageName);
  // The version text and its numbers are generated from one declaration;
  // the text, parsed, must give the numbers.
  EXPECT_EQ(context->package_info.version, (SemVer{kVersionMajor, kVersionMinor, kVersionPatch, {}, {}}));
  EXPECT_EQ(context->package_info.version.to_string(), context->config.version);

  ASSERT_TRUE(context->default_window_icon);
  EXPECT_EQ(context->default_window_icon->rgba.data(), default_window_icon().rgba.data())
      << "the icon's pixels are borrowed from static data, not copied";
  ASSERT_TRUE(context->assets);
  EXPECT_TRUE(context->assets->find("/index.html"));
  auto policy = build_permission_policy();
  ASSERT_TRUE(policy) << policy.error().message;
  EXPECT_EQ(context->permissions, *policy);
}

}  // namespace
}  // namespace orvalis
