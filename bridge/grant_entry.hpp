#pragma once

#include <string>
#include <variant>
#include <vector>

namespace orvalis {

// Grants calls from the shell's own pages.
struct LocalContext {
  bool operator==(const LocalContext&) const = default;
};

// Grants calls from remote pages whose URL matches the pattern: a wildcard
// pattern over the whole URL text ("*" any run, "?" one character).
struct RemoteContext {
  std::string url_pattern;
  bool operator==(const RemoteContext&) const = default;
};

using EntryContext = std::variant<LocalContext, RemoteContext>;

// One resolved grant: who may make a call (origin context and the labels of
// the calling window or web view).
struct GrantEntry {
  EntryContext context;
  std::vector<std::string> window_patterns;
  std::vector<std::string> webview_patterns;

  bool operator==(const GrantEntry&) const = default;
};

}  // namespace orvalis
