#pragma once

#include <functional>
#include <string>
#include <vector>

#include "support/error.hpp"

typedef struct _GVariant GVariant;

namespace orvalis::e2e {

struct ForgedSignal {
  std::string path;
  std::string interface;
  std::string member;
  GVariant* args;  // floating or owned; consumed
};

// Sends the signals that `make` gives (it is told the sending connection's
// unique name) in order from a fresh connection to the session bus, each
// broadcast and then addressed to every other peer except the unique names in
// `spared` (a signal addressed to a peer passes any match rule it has).
// Returns once the bus has routed all of them.
Result<void> send_forged_signals(const std::function<std::vector<ForgedSignal>(const std::string& own_name)>& make,
                                 const std::vector<std::string>& spared);

}  // namespace orvalis::e2e
