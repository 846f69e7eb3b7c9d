#pragma once

#include <string_view>

#include "support/error.hpp"

namespace orvalis {

// A command module of the shell. Modules are registered in a fixed order;
// that order is also the order of their initialisation.
class Module {
 public:
  virtual ~Module() = default;
  virtual std::string_view name() const = 0;
  // Runs once, in registration order, while the shell is built.
  virtual Result<void> init() { return {}; }
};

}  // namespace orvalis
