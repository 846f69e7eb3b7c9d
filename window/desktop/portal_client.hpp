#pragma once

#include <dbus/dbus.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "support/error.hpp"

namespace orvalis {

// The desktop settings portal's colour scheme: 0 no preference, 1 prefer
// dark, 2 prefer light.
using ColorSchemeListener = std::function<void(std::uint32_t scheme)>;

// A private connection to the session bus, subscribed to the portal's
// "SettingChanged" signal for org.freedesktop.appearance / color-scheme. A
// listener thread waits on the connection and posts each change to the main
// loop, where `on_change` runs.
class PortalClient {
 public:
  // Fails when the session bus cannot be reached; the thread failing to start
  // is fatal and goes through the start-up failure path.
  static Result<std::unique_ptr<PortalClient>> connect(ColorSchemeListener on_change);
  ~PortalClient();

  PortalClient(const PortalClient&) = delete;
  PortalClient& operator=(const PortalClient&) = delete;

  // The colour scheme as the portal's "Read" method of
  // org.freedesktop.portal.Settings answered it (kept current by later
  // changes); nullopt when the portal did not answer with a number. The Read
  // is sent when the client connects, so the portal's start-up overlaps the
  // toolkit's; this waits for its answer for at most a second.
  std::optional<std::uint32_t> read_color_scheme();

 private:
  PortalClient(DBusConnection* connection, ColorSchemeListener on_change);
  static DBusHandlerResult filter(DBusConnection*, DBusMessage* message, void* self);
  static void on_read_reply(DBusPendingCall* pending, void* self);
  void deliver(std::uint32_t scheme);
  void send_read();
  void listen();

  DBusConnection* connection_;
  // Shared with posted closures, which hold it weakly: a change that reaches
  // the main loop after the client is gone is dropped.
  std::shared_ptr<ColorSchemeListener> on_change_;
  std::thread listener_;

  // The Read's answer, written by the listener thread.
  std::mutex mutex_;
  std::condition_variable answered_;
  bool read_done_ = false;
  std::optional<std::uint32_t> scheme_;
  bool read_given_up_ = false;  // the window was created without the answer
  std::chrono::steady_clock::time_point read_sent_;
  // The unique bus name that owns the portal's name: the only sender whose
  // changes are believed. Touched by the listener thread only.
  std::string portal_owner_;
  std::atomic<bool> stop_{false};
};

// Whether a colour-scheme value that replaces `before` changes the theme:
// only dark (1) against anything else counts, so "no preference" to "light"
// is no change.
bool is_theme_change(std::optional<std::uint32_t> before, std::uint32_t after);

// Unwraps one or two variant layers around a uint32 (the portal's Read wraps
// the value in a variant; some versions wrap it twice).
std::optional<std::uint32_t> read_wrapped_uint32(DBusMessageIter* iter);

}  // namespace orvalis
