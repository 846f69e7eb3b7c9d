#pragma once

// A shell under the driver at the offline page of the internal origin, with
// helpers that call module commands from the page and read their replies.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "harness/build_paths.hpp"
#include "harness/child_process.hpp"
#include "harness/standin_service.hpp"
#include "harness/test_home.hpp"
#include "harness/web_driver_session.hpp"
#include "harness/x11_probe.hpp"

namespace orvalis::e2e {

inline constexpr const char* kLocalPage = "shell://localhost/error.html";

// {ok: value} or {error: text} from invoking `command` with `payload` in the
// current page. ArrayBuffer replies come back as arrays of numbers.
nlohmann::json invoke(WebDriverSession& session, const std::string& command, nlohmann::json payload);

class ModulesFixture : public testing::Test {
 protected:
  // `binary`: the stand-in shell, or the one with the test grant; `args` go
  // to it on its command line.
  void start(const char* binary, std::vector<std::string> args = {});
  void TearDown() override;

  // The value of a successful call; a failure of the test otherwise.
  nlohmann::json ok(const std::string& command, nlohmann::json payload = nlohmann::json::object());
  // The error text of a refused call.
  std::string error(const std::string& command, nlohmann::json payload = nlohmann::json::object());

  // Registers a page listener for `event` that records every payload in
  // window.__seen[event]; returns the event id.
  nlohmann::json listen(const std::string& event);
  // What window.__seen[event] holds now.
  nlohmann::json seen(const std::string& event);
  bool wait_seen(const std::string& event, std::size_t count);

  // The shell's X11 window, found by its title.
  XWindowId shell_window();
  // Starts a window manager on the test's display and waits until it manages the shell's window.
  void start_window_manager();

  TestHome home_;
  std::unique_ptr<StandinService> standin_;
  std::unique_ptr<WebDriverSession> session_;
  std::optional<X11Probe> probe_;
  std::optional<ChildProcess> window_manager_;
};

}  // namespace orvalis::e2e
