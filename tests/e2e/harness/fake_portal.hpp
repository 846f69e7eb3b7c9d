#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "harness/deadline.hpp"
#include "support/error.hpp"

// GLib's own tags, so that users of the portal need no GIO headers.
typedef struct _GVariant GVariant;
typedef struct _GDBusMethodInvocation GDBusMethodInvocation;

namespace orvalis::e2e {

// What the fake portal answers to Read("org.freedesktop.appearance", "color-scheme").
struct PortalReadReply {
  std::uint32_t color_scheme = 0;  // 0 no preference, 1 prefer dark, 2 prefer light
  int variant_layers = 2;          // 2 as current portals send it, 1 as some older ones do
  // When set, Read fails with this D-Bus error name instead of answering.
  std::optional<std::string> error;
  // The answer (or error) goes out this long after the call came in.
  std::chrono::milliseconds delay{0};
};

// The desktop settings portal, played by the test process: owns
// org.freedesktop.portal.Desktop on the session bus (so the bus never
// activates the machine's real portal) and serves
// org.freedesktop.portal.Settings at /org/freedesktop/portal/desktop. It runs
// on its own thread and main context on a private bus connection, because the
// test thread spends its time blocked in driver calls.
class FakePortal {
 public:
  // Returns once the name is owned, so a shell started afterwards reaches this portal.
  static Result<std::unique_ptr<FakePortal>> start(PortalReadReply reply = {});
  ~FakePortal();
  FakePortal(const FakePortal&) = delete;
  FakePortal& operator=(const FakePortal&) = delete;

  void set_read_reply(PortalReadReply reply);

  // Every Read received, as (namespace, key), and the count of colour-scheme reads.
  std::vector<std::pair<std::string, std::string>> reads() const;
  int color_scheme_reads() const;
  bool wait_for_color_scheme_reads(int count, Clock::duration budget) const;

  // Broadcasts SettingChanged(namespace, key, <value>) as the portal does when
  // the desktop's setting changes.
  Result<void> emit_setting_changed(const std::string& name_space, const std::string& key, std::uint32_t value);
  Result<void> emit_color_scheme(std::uint32_t value) {
    return emit_setting_changed("org.freedesktop.appearance", "color-scheme", value);
  }
  // The same signal from the portal's connection, but from another object.
  Result<void> emit_setting_changed_at(const std::string& object_path, const std::string& name_space,
                                       const std::string& key, std::uint32_t value);
  // The same signal, path and interface sent by another connection on the
  // session bus: broadcast, and addressed to every other peer on the bus.
  // Returns once the bus has routed all of it.
  Result<void> emit_setting_changed_as_impostor(const std::string& name_space, const std::string& key,
                                                std::uint32_t value);
  // Another connection first claims the portal's name with a NameOwnerChanged
  // of its own (as the bus sends it, but not from the bus), then sends the
  // portal's SettingChanged.
  Result<void> emit_color_scheme_as_forged_owner(std::uint32_t value);

 private:
  struct Bus;
  FakePortal() = default;
  void answer_read(GVariant* parameters, GDBusMethodInvocation* invocation);

  std::unique_ptr<Bus> bus_;
  mutable std::mutex mutex_;
  PortalReadReply reply_;
  std::vector<std::pair<std::string, std::string>> reads_;
};

}  // namespace orvalis::e2e
