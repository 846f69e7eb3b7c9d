#pragma once

#include <memory>

#include "harness/standin_service.hpp"
#include "harness/test_home.hpp"
#include "harness/web_driver_session.hpp"
#include "support/error.hpp"

namespace orvalis::e2e {

// The stand-in shell under the driver for `home`, automation allowed, once it
// has reached the stand-in's start page; an error says which step failed.
// With `stderr_redirect` (shell syntax, e.g. "2>'/tmp/x'" or "2>&-") the
// shell is started through a wrapper that applies it: the driver gives the
// browser its own output, so this is how a test keeps the shell's stderr.
Result<std::unique_ptr<WebDriverSession>> start_standin_session(const TestHome& home, const StandinService& standin,
                                                                const std::string& stderr_redirect = {});

}  // namespace orvalis::e2e
