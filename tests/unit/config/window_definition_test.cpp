#include "config/window_definition.hpp"
#include "config/app_config.hpp"
#include "config/product.hpp"
#include "config/service_identity.hpp"

#include <gtest/gtest.h>

namespace orvalis {
namespace {

// The main window sets only its own geometry, title, centring and
// background; every other field keeps the default a definition gets. (Its
// values are checked on the real window by the end-to-end tests.)
TEST(WindowDefinition, MainWindowSetsOnlyItsOwnFields) {
  const WindowDefinition main = main_window_definition();
  EXPECT_EQ(main.title, kProductName);

  WindowDefinition reverted = main;
  const WindowDefinition defaults;
  reverted.title = defaults.title;
  reverted.width = defaults.width;
  reverted.height = defaults.height;
  reverted.min_width = defaults.min_width;
  reverted.min_height = defaults.min_height;
  reverted.center = defaults.center;
  reverted.background_color = defaults.background_color;
  EXPECT_EQ(reverted, defaults);
}

// The configuration takes the product texts from the generated header and
// the identifier from the build's service variant.
TEST(AppConfig, TakesItsTextsFromTheProductAndServiceDeclarations) {
  const AppConfig config = make_app_config();
  EXPECT_EQ(config.product_name, kProductName);
  EXPECT_EQ(config.version, kVersionText);
  EXPECT_EQ(config.identifier, app_identifier());
  EXPECT_EQ(config.app.windows, std::vector<WindowDefinition>{main_window_definition()});
  EXPECT_EQ(config.bundle.icons, std::vector<std::string>(kPackageIcons.begin(), kPackageIcons.end()));
  EXPECT_EQ(config.bundle.rpm_release, kRpmRelease);
}

}  // namespace
}  // namespace orvalis
