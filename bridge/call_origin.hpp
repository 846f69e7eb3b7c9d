#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "config/internal_origin.hpp"

namespace orvalis {

// A page of the shell's own origin (or of a scheme the shell itself serves).
struct LocalOrigin {
  bool operator==(const LocalOrigin&) const = default;
};

// Any other page; carries the page URL as the transport reported it.
struct RemoteOrigin {
  std::string url;
  bool operator==(const RemoteOrigin&) const = default;
};

using CallOrigin = std::variant<LocalOrigin, RemoteOrigin>;

// Classifies the URL of the page that sent a bridge call. The URL is parsed;
// an unparsable URL is remote.
CallOrigin classify_origin(std::string_view page_url);

inline bool is_local(const CallOrigin& origin) { return std::holds_alternative<LocalOrigin>(origin); }

}  // namespace orvalis
