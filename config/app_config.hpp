/*
 * Holds the configuration as nested value records rooted in one AppConfig, which make_app_config
 * returns by value. The records declared here own their strings and containers, so they need no
 * outside storage to stay alive. Optional members separate an absent setting from an empty one.
 * The in-class initializers decide what a field holds when a builder does not assign it.
 */
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "config/window_definition.hpp"

namespace orvalis {

// A content-security policy: one text, or directive -> sources.
using CspPolicy = std::variant<std::string, std::map<std::string, std::vector<std::string>>>;

struct AssetFileAccess {
  std::vector<std::string> scope;
  bool enable = false;
  bool operator==(const AssetFileAccess&) const = default;
};

struct BridgePattern {
  enum class Kind { Brownfield, Isolation };
  Kind kind = Kind::Brownfield;
  std::string isolation_dir;  // only for Isolation
  bool operator==(const BridgePattern&) const = default;
};

struct SecurityConfig {
  // nullopt means that no policy is set, which differs from a policy holding an empty text or an
  // empty map.
  std::optional<CspPolicy> csp;
  bool freeze_prototype = false;
  AssetFileAccess asset_protocol;
  BridgePattern pattern;
  std::vector<std::string> capabilities;
  // Keys compare case-sensitively, so "X-A" and "x-a" would be two entries.
  std::optional<std::map<std::string, std::string>> headers;
};

struct TrayIconConfig {
  std::string icon_path;
  std::optional<std::string> tooltip;
};

struct AppSection {
  std::vector<WindowDefinition> windows;
  SecurityConfig security;
  std::optional<TrayIconConfig> tray_icon;
  bool enable_gtk_app_id = false;
  bool with_global_script = false;
  bool macos_private_api = false;
};

// Carried in the record; the running shell never reads it.
struct BuildSection {
  // Unlike its optional neighbours this one starts engaged: a default section carries "../www"
  // until it is reset.
  std::optional<std::string> frontend_dist = "../www";
  std::optional<std::string> dev_url;
  std::optional<std::string> before_dev_command;
  std::optional<std::string> before_build_command;
  std::vector<std::string> features;
};

struct Size2 {
  std::uint32_t width = 0, height = 0;
};
// Unsigned like Size2, so no position left of or above the origin can be expressed.
struct Position2 {
  std::uint32_t x = 0, y = 0;
};

// Carried in the record; the running shell never reads it (the build does).
struct PackagingSection {
  std::vector<std::string> icons;
  std::string minimum_macos_version;
  std::string minimum_ios_version;
  std::uint32_t minimum_android_sdk = 0;
  std::string rpm_release;
  Size2 dmg_window_size;
  Position2 dmg_app_position;
  Position2 dmg_applications_folder_position;
};

struct AppConfig {
  std::optional<std::string> product_name;
  std::optional<std::string> version;
  std::string identifier;
  AppSection app;
  BuildSection build;
  PackagingSection bundle;
  std::map<std::string, std::string> plugins;
};

// The compiled-in configuration of this program.
AppConfig make_app_config();

}  // namespace orvalis
