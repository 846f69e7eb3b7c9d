#include "config/app_config.hpp"
#include "config/service_identity.hpp"
#include "config/window_definition.hpp"

#include <gtest/gtest.h>

namespace orvalis {
namespace {

TEST(WindowDefinition, LabelOnlyDefinitionTakesTheDefaults) {
  WindowDefinition def;
  def.label = "other";
  EXPECT_EQ(def.width, 800);
  EXPECT_EQ(def.height, 600);
  EXPECT_FALSE(def.min_width || def.min_height || def.max_width || def.max_height);
  EXPECT_FALSE(def.center);
  EXPECT_EQ(def.title, kPlaceholderWindowTitle);
  EXPECT_EQ(def.url, (StartUrl{StartUrl::Kind::AppPath, "index.html"}));
  EXPECT_FALSE(def.background_color);
  EXPECT_TRUE(def.create && def.resizable && def.closable && def.visible && def.focus && def.decorations);
}

TEST(WindowDefinition, MainWindowDiffersFromTheDefaultsInExactlySevenFields) {
  const WindowDefinition main = main_window_definition();
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.title, "Tramonte Orvalis");
  EXPECT_EQ(main.width, 1200);
  EXPECT_EQ(main.height, 820);
  EXPECT_EQ(main.min_width, 900);
  EXPECT_EQ(main.min_height, 640);
  EXPECT_TRUE(main.center);
  EXPECT_EQ(main.background_color, (Color{30, 27, 75, 255}));

  // Put the seven back to their defaults: what is left must equal the default record.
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

TEST(AppConfig, CompiledInValues) {
  const AppConfig config = make_app_config();
  EXPECT_EQ(config.product_name, "Tramonte Orvalis");
  EXPECT_EQ(config.version, "2.3.1");
  EXPECT_EQ(config.identifier, app_identifier());
  ASSERT_EQ(config.app.windows.size(), 1u);
  EXPECT_EQ(config.app.windows[0], main_window_definition());
  EXPECT_FALSE(config.app.enable_gtk_app_id);
  EXPECT_FALSE(config.app.with_global_script);
  EXPECT_FALSE(config.app.tray_icon);
  EXPECT_FALSE(config.app.security.csp);
  EXPECT_FALSE(config.app.security.headers);
  EXPECT_FALSE(config.app.security.freeze_prototype);
  EXPECT_EQ(config.app.security.pattern.kind, BridgePattern::Kind::Brownfield);
  EXPECT_EQ(config.bundle.rpm_release, "1");
  EXPECT_EQ(config.bundle.icons.size(), 5u);
  EXPECT_TRUE(config.plugins.empty());
}

TEST(AppConfig, IdentifierIsTheServiceHostReversedThenDesktop) {
  // The default build points at pagos.vorlan.example; other variants follow the same rule.
  std::string host(service_host());
  std::string reversed;
  for (std::size_t end = host.size(); end != std::string::npos;) {
    std::size_t dot = host.rfind('.', end == 0 ? 0 : end - 1);
    std::size_t start = dot == std::string::npos ? 0 : dot + 1;
    reversed += host.substr(start, end - start) + ".";
    if (dot == std::string::npos) break;
    end = dot;
  }
  EXPECT_EQ(app_identifier(), reversed + "desktop");
}

}  // namespace
}  // namespace orvalis
