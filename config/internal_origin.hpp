#pragma once

#include <string_view>

namespace orvalis {

// The shell's own schemes: the internal origin that serves the embedded pages
// and the bridge's request scheme. Pages of either are the shell's own.
inline constexpr std::string_view kInternalScheme = "shell";
inline constexpr std::string_view kInternalHost = "localhost";
inline constexpr std::string_view kInternalOrigin = "shell://localhost";
inline constexpr std::string_view kBridgeScheme = "ipc";
static_assert(kInternalOrigin.starts_with(kInternalScheme) && kInternalOrigin.ends_with(kInternalHost) &&
              kInternalOrigin.size() == kInternalScheme.size() + 3 + kInternalHost.size());

}  // namespace orvalis
