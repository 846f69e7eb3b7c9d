#pragma once

// The stand-in shell under the driver with its stderr kept, and helpers that
// call the bridge from the page the way page code does.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "harness/build_paths.hpp"
#include "harness/deadline.hpp"
#include "harness/standin_service.hpp"
#include "harness/standin_session.hpp"
#include "harness/test_home.hpp"
#include "harness/web_driver_session.hpp"

namespace orvalis::e2e {

inline constexpr const char* kLocalPage = "shell://localhost/error.html";

class BridgeFixture : public testing::Test {
 protected:
  // Starts the stand-in service (routes first, through `routes`), then the
  // shell under the driver with its stderr going to a file.
  template <typename Routes>
  void start(Routes&& routes) {
    auto service = StandinService::start(kStandinPort);
    ASSERT_TRUE(service) << service.error().message;
    standin_ = std::move(*service);
    standin_->route("/", StandinResponse::html("<!doctype html><title>servicio</title>servicio"));
    routes(*standin_);

    const std::string redirect = stderr_redirect_.empty() ? "2>'" + stderr_path().string() + "'" : stderr_redirect_;
    auto session = start_standin_session(home_, *standin_, redirect);
    ASSERT_TRUE(session) << session.error().message << "; stderr: " << shell_stderr();
    session_ = std::move(*session);
  }
  void start() {
    start([](StandinService&) {});
  }
  // The same with the shell's standard descriptors redirected as `redirect`
  // says (shell syntax, e.g. "2>&-"); shell_stderr() then reads nothing.
  void start_with_redirect(std::string redirect) {
    stderr_redirect_ = std::move(redirect);
    start();
  }

  void go(const std::string& url) {
    using namespace std::chrono_literals;
    session_->navigate(url);
    ASSERT_TRUE(session_->wait_for_url([&](const std::string& at) { return at == url; }, 15s))
        << "still at " << session_->current_url();
  }

  // Calls __SHELL_INTERNALS__.invoke in the page; {ok: value} or {error: value}.
  // Byte replies come back as arrays of numbers.
  nlohmann::json invoke(const std::string& command, const nlohmann::json& payload = nlohmann::json::object(),
                        const nlohmann::json& options = nullptr) {
    return session_->execute_async(R"js(
      const [cmd, payload, options, done] = arguments;
      const plain = (v) => v instanceof ArrayBuffer ? Array.from(new Uint8Array(v)) : v;
      window.__SHELL_INTERNALS__.invoke(cmd, payload, options || undefined)
        .then((value) => done({ok: plain(value)}), (error) => done({error: plain(error)}));)js",
                                   {command, payload, options});
  }

  // Listens for `event` through the bridge; what the page hears goes to
  // window.heard[event] as payloads. Returns the event id.
  nlohmann::json listen(const std::string& event, const nlohmann::json& target = {{"kind", "Any"}}) {
    return session_->execute_async(R"js(const [event, target, done] = arguments;
      window.heard = window.heard || {}; heard[event] = heard[event] || [];
      const handler = __SHELL_INTERNALS__.transformCallback((e) => heard[event].push(e.payload));
      __SHELL_INTERNALS__.invoke('plugin:event|listen', {event, target, handler})
        .then((id) => done(id), (e) => done('error: ' + e));)js",
                                   {event, target});
  }
  nlohmann::json heard(const std::string& event) {
    return session_->execute("return (window.heard && heard[arguments[0]]) || []", {event});
  }

  // Makes the page's custom-scheme requests fail (a content-security policy
  // without ipc:), so its calls go over script messages from now on.
  void block_custom_scheme() {
    session_->execute(R"js(const meta = document.createElement('meta');
      meta.httpEquiv = 'Content-Security-Policy'; meta.content = "connect-src 'self'";
      document.head.appendChild(meta);)js");
  }

  std::filesystem::path stderr_path() const { return home_.root() / "shell-stderr.txt"; }
  std::string shell_stderr() const {
    std::ifstream in(stderr_path());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  TestHome home_;
  std::unique_ptr<StandinService> standin_;
  std::unique_ptr<WebDriverSession> session_;
  std::string stderr_redirect_;
};

}  // namespace orvalis::e2e
