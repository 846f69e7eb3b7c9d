#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "harness/child_process.hpp"
#include "harness/deadline.hpp"
#include "harness/environment.hpp"
#include "support/error.hpp"

namespace orvalis::e2e {

// A failed WebDriver command: the W3C error code and the driver's message.
class WebDriverError : public std::runtime_error {
 public:
  WebDriverError(std::string command, std::string error, const std::string& message)
      : std::runtime_error(command + ": " + error + ": " + message),
        command_(std::move(command)),
        error_(std::move(error)) {}
  const std::string& command() const { return command_; }
  const std::string& error() const { return error_; }

 private:
  std::string command_;
  std::string error_;
};

struct BrowserOptions {
  std::filesystem::path binary;
  std::vector<std::string> args;
  // The driver's environment; the driver passes it on to the binary it starts,
  // adding only its inspector address.
  Environment env = Environment::inherited();
  // Session creation hangs when the binary never allows automation, so it is
  // bounded on the client side; reaching it counts as a refused session.
  Clock::duration create_timeout = std::chrono::seconds(30);
  Clock::duration command_timeout = std::chrono::seconds(30);
};

struct ElementRef {
  std::string id;
};

// One W3C WebDriver session on a private WebKitWebDriver: the driver runs as
// a child in its own process group on a free loopback port, and starts the
// browser binary itself. Commands throw WebDriverError, which GoogleTest
// reports as a failure carrying the driver's message.
class WebDriverSession {
 public:
  // Starts the driver and creates the session; an error carries the driver's
  // message or says that creation timed out.
  static Result<std::unique_ptr<WebDriverSession>> start(BrowserOptions options);
  ~WebDriverSession();
  WebDriverSession(const WebDriverSession&) = delete;
  WebDriverSession& operator=(const WebDriverSession&) = delete;

  const std::string& id() const { return id_; }
  const nlohmann::json& capabilities() const { return capabilities_; }
  pid_t driver_pid() const { return driver_.pid(); }

  void navigate(const std::string& url);
  std::string current_url();
  std::string title();
  void back();
  // Polls the current URL until `wanted` returns true or the budget is spent.
  template <typename Predicate>
  bool wait_for_url(Predicate&& wanted, Clock::duration budget) {
    return wait_until(
        budget, [&] { return wanted(current_url()); }, std::chrono::milliseconds(50));
  }

  // The script is a function body; `arguments` holds `args`. The async form
  // ends when the script calls its last argument.
  nlohmann::json execute(const std::string& script, nlohmann::json args = nlohmann::json::array());
  nlohmann::json execute_async(const std::string& script, nlohmann::json args = nlohmann::json::array());

  ElementRef find_element(const std::string& css_selector);
  std::vector<ElementRef> find_elements(const std::string& css_selector);
  void click(const ElementRef& element);
  std::string text(const ElementRef& element);

  std::string window_handle();
  std::vector<std::string> window_handles();
  // The viewport as PNG bytes.
  std::vector<std::uint8_t> screenshot();

  // Ends the session (the driver closes the browser); called by the destructor too.
  void delete_session();

 private:
  struct Http;
  WebDriverSession(ChildProcess driver, std::unique_ptr<Http> http, Clock::duration command_timeout);
  nlohmann::json command(const char* method, const std::string& path, const nlohmann::json* body,
                         std::optional<Clock::duration> timeout = std::nullopt);
  std::string session_path(std::string_view suffix) const;

  ChildProcess driver_;
  std::unique_ptr<Http> http_;
  Clock::duration command_timeout_;
  std::string id_;
  nlohmann::json capabilities_;
};

// Width and height from a PNG's IHDR chunk, or nullopt if `png` is no PNG.
std::optional<std::pair<std::uint32_t, std::uint32_t>> png_size(const std::vector<std::uint8_t>& png);

}  // namespace orvalis::e2e
