#pragma once

#include <memory>

#include "harness/standin_service.hpp"
#include "harness/test_home.hpp"
#include "harness/web_driver_session.hpp"
#include "support/error.hpp"

namespace orvalis::e2e {

// The stand-in shell under the driver for `home`, automation allowed, once it
// has reached the stand-in's start page; an error says which step failed.
Result<std::unique_ptr<WebDriverSession>> start_standin_session(const TestHome& home,
                                                                const StandinService& standin);

}  // namespace orvalis::e2e
