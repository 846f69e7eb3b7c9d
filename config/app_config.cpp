/*
 * Fills one AppConfig from the product constants, the build variant's identifier and literals, and
 * returns it by value; whatever it leaves unassigned, such as the security, build and plugins
 * members, keeps the defaults of the struct declarations.
 */
#include "config/app_config.hpp"

#include "config/product.hpp"
#include "config/service_identity.hpp"

namespace orvalis {

AppConfig make_app_config() {
  AppConfig config;
  config.product_name = std::string(kProductName);
  config.version = std::string(kVersionText);
  config.identifier = std::string(app_identifier());
  config.app.windows.push_back(main_window_definition());
  config.bundle.icons.assign(kPackageIcons.begin(), kPackageIcons.end());
  config.bundle.minimum_macos_version = "10.13";
  config.bundle.minimum_ios_version = "14.0";
  config.bundle.minimum_android_sdk = 24;
  config.bundle.rpm_release = std::string(kRpmRelease);
  config.bundle.dmg_window_size = {660, 400};
  config.bundle.dmg_app_position = {180, 170};
  config.bundle.dmg_applications_folder_position = {480, 170};
  return config;
}

}  // namespace orvalis
