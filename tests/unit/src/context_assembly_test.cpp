#include <gtest/gtest.h>

#include "src/shell_context.hpp"

namespace orvalis {
namespace {

TEST(ContextAssembly, HoldsTheCompiledInRecord) {
  auto context = assemble_context();
  ASSERT_TRUE(context) << context.error().message;
  EXPECT_EQ(context->package_info.name, "Tramonte Orvalis");
  EXPECT_EQ(context->package_info.version.to_string(), "2.3.1");
  EXPECT_EQ(context->package_info.version, (SemVer{2, 3, 1, {}, {}}));
  EXPECT_EQ(context->package_info.package_name, "tramonte-orvalis");
  EXPECT_EQ(context->package_info.description, "Tramonte Orvalis \u2014 Vorlan Middleware Payment Gateway (escritorio)");
  ASSERT_TRUE(context->default_window_icon);
  EXPECT_EQ(context->default_window_icon->width, 32u);
  EXPECT_EQ(context->default_window_icon->height, 32u);
  EXPECT_EQ(context->default_window_icon->rgba.size(), 4096u);
  EXPECT_FALSE(context->app_icon);
  EXPECT_FALSE(context->plugin_scripts);
  ASSERT_TRUE(context->assets);
  EXPECT_TRUE(context->assets->find("/index.html"));
  EXPECT_TRUE(context->assets->find("/error.html"));
  EXPECT_EQ(context->permissions.tables().allow_table.size(), 92u);
}

}  // namespace
}  // namespace orvalis
