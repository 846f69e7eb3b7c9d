// Events through the bridge in the real view: page listeners hear window
// events and each other's emits, a close-requested listener holds the close,
// and listeners go with their document.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <optional>

#include "bridge_fixture.hpp"
#include "harness/x11_probe.hpp"

namespace orvalis::e2e {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Drives the shell from both sides: X11 requests reach its window from outside, while the
// fixture's invoke() and listen() call the bridge from the page. Handlers push payloads into
// window.heard, and heard() reads them back. Delivery is asynchronous, so tests poll for counts
// before comparing contents. go() has to come before listen(), because both the listeners and
// window.heard belong to the document.
class BridgeEvents : public BridgeFixture {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(start());
    auto x = X11Probe::open();
    ASSERT_TRUE(x) << x.error().message;
    x_.emplace(std::move(*x));
    auto windows = x_->windows_titled(kProductName);
    ASSERT_EQ(windows.size(), 1u);
    window_ = windows.front();
    // A missing pid becomes 0 and fails the next assertion; kill(0, 0) would probe the test's own
    // process group and make process_alive() true.
    pid_ = x_->pid(window_).value_or(0);
    ASSERT_GT(pid_, 0);
  }

  // Signal 0 delivers nothing and only checks that the pid exists, so an exited process counts as
  // alive until its parent reaps it.
  bool process_alive() const { return kill(pid_, 0) == 0; }

  std::optional<X11Probe> x_;
  XWindowId window_ = 0;
  pid_t pid_ = 0;
};

TEST_F(BridgeEvents, ACloseRequestedListenerHoldsTheCloseUntilItGoes) {
  ASSERT_NO_FATAL_FAILURE(go(kLocalPage));
  // listen() resolves to an "error: ..." string when the bridge refuses, so the number check also
  // catches a failed registration.
  const json id = listen("shell://close-requested");
  ASSERT_TRUE(id.is_number_unsigned()) << id;

  ASSERT_TRUE(x_->send_delete_window(window_));
  ASSERT_TRUE(wait_until(10s, [&] { return heard("shell://close-requested").size() == 1; }));
  EXPECT_EQ(heard("shell://close-requested"), json::array({nullptr}));
  EXPECT_TRUE(x_->is_mapped(window_)) << "the listener holds the close";
  // A second request is held the same way.
  ASSERT_TRUE(x_->send_delete_window(window_));
  // heard() accumulates over the document's life, so two entries mean the second request arrived;
  // only then does the mapped check prove anything.
  ASSERT_TRUE(wait_until(10s, [&] { return heard("shell://close-requested").size() == 2; }));
  EXPECT_TRUE(x_->is_mapped(window_));

  EXPECT_EQ(invoke("plugin:event|unlisten", {{"event", "shell://close-requested"}, {"eventId", id}}),
            json({{"ok", nullptr}}));
  ASSERT_TRUE(x_->send_delete_window(window_));
  EXPECT_TRUE(x_->wait_gone(window_, 10s)) << "with no listener the close goes ahead";
  EXPECT_TRUE(wait_until(10s, [&] { return !process_alive(); })) << "the last window gone ends the process";
}

TEST_F(BridgeEvents, AListenerGoesWithItsDocument) {
  ASSERT_NO_FATAL_FAILURE(go(kLocalPage));
  ASSERT_TRUE(listen("shell://close-requested").is_number_unsigned());
  // A new document (reload): the old one's listener no longer holds the close.
  ASSERT_NO_FATAL_FAILURE(go(std::string(kLocalPage) + "?otra"));
  // The query made the new address differ from the old one, so go() could not return on the old
  // document's address.
  ASSERT_TRUE(x_->send_delete_window(window_));
  EXPECT_TRUE(x_->wait_gone(window_, 10s));
}

TEST_F(BridgeEvents, PageListenersHearWindowEventsAndEmits) {
  ASSERT_NO_FATAL_FAILURE(go(kLocalPage));
  ASSERT_TRUE(listen("shell://move").is_number_unsigned());
  ASSERT_TRUE(listen("shell://resize", {{"kind", "Window"}, {"label", "main"}}).is_number_unsigned());
  // Both resize listeners push into the same heard array, so a delivery to the "other" label would
  // show up as a second entry.
  ASSERT_TRUE(listen("shell://resize", {{"kind", "Window"}, {"label", "other"}}).is_number_unsigned());
  ASSERT_TRUE(listen("greeting").is_number_unsigned());
  ASSERT_TRUE(listen("direct", {{"kind", "Webview"}, {"label", "main"}}).is_number_unsigned());

  // The window layer's events: the window moved and resized from outside
  // (no window manager runs here, so the request is applied as asked).
  const std::string id = std::to_string(window_);
  ASSERT_EQ(std::system(("xdotool windowmove " + id + " 40 30 windowsize " + id + " 1000 700").c_str()), 0);
  ASSERT_TRUE(wait_until(10s,
                         [&] {
                           // Only the last move is compared, since several may be reported on the
                           // way to 40,30.
                           return heard("shell://resize").size() == 1 && !heard("shell://move").empty() &&
                                  heard("shell://move").back() == json({{"x", 40}, {"y", 30}});
                         }))
      << heard("shell://resize") << heard("shell://move");
  EXPECT_EQ(heard("shell://resize"), json::array({{{"width", 1000}, {"height", 700}}}))
      << "heard once: the listener for another window's label hears nothing";

  EXPECT_EQ(invoke("plugin:event|emit", {{"event", "greeting"}, {"payload", {{"hola", 1}}}}),
            json({{"ok", nullptr}}));
  EXPECT_EQ(
      invoke("plugin:event|emit_to",
             {{"target", {{"kind", "Webview"}, {"label", "main"}}}, {"event", "direct"}, {"payload", "a ti"}}),
      json({{"ok", nullptr}}));
  // A target that matches no listener still answers ok; the absence of "a otra" is checked below.
  EXPECT_EQ(
      invoke("plugin:event|emit_to",
             {{"target", {{"kind", "Webview"}, {"label", "otra"}}}, {"event", "direct"}, {"payload", "a otra"}}),
      json({{"ok", nullptr}}));
  ASSERT_TRUE(wait_until(10s, [&] { return heard("direct").size() >= 1 && heard("greeting").size() >= 1; }));
  EXPECT_EQ(heard("greeting"), json::array({{{"hola", 1}}}));
  EXPECT_EQ(heard("direct"), json::array({"a ti"}));

  // If the call succeeded, value() would return the empty default and the comparison would fail
  // without throwing.
  EXPECT_EQ(invoke("plugin:event|emit", {{"event", "bad name"}}).value("error", ""),
            "invalid args `event` for command `emit`: Event name must include only alphanumeric characters, `-`, "
            "`/`, `:` and `_`.");
}

}  // namespace
}  // namespace orvalis::e2e
