#pragma once

#include <string>

#include "support/error.hpp"

namespace orvalis {

// The per-process bridge key: 16 bytes from the kernel's random source in Z85
// (20 characters). Held in memory only; never written to disk or a log.
Result<std::string> generate_bridge_key();

}  // namespace orvalis
