/*
 * Opens a separate session bus connection, asks the caller for signals to send under its unique
 * name, and emits each one as a broadcast and then to the peers the bus lists. A last round trip
 * follows before the connection is closed. The first failure skips the remaining sends, and the
 * argument references are released on the way out.
 */
#include "harness/forged_signals.hpp"

#include <gio/gio.h>

#include <algorithm>

#include "support/gerror.hpp"

namespace orvalis::e2e {

Result<void> send_forged_signals(const std::function<std::vector<ForgedSignal>(const std::string& own_name)>& make,
                                 const std::vector<std::string>& spared) {
  std::vector<ForgedSignal> signals;
  std::vector<GVariant*> owned;
  auto release = [&] {
    for (GVariant* args : owned) g_variant_unref(args);
  };
  GError* error = nullptr;
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!address) {
    release();
    return fail("no session bus for the impostor: " + take_error(error).message);
  }
  // The message bus flag makes the connection say Hello to the bus, which gives it the unique name
  // read below.
  GDBusConnection* impostor = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  g_free(address);
  if (!impostor) {
    release();
    return fail("impostor cannot connect: " + take_error(error).message);
  }
  // With exit-on-close set, losing this connection would end the test process.
  g_dbus_connection_set_exit_on_close(impostor, FALSE);
  // Gives null with `error` set on failure or after 5000 ms.
  auto call_bus = [&](const char* method) {
    return g_dbus_connection_call_sync(impostor, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                       "org.freedesktop.DBus", method, nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE,
                                       5000, nullptr, &error);
  };

  Result<void> outcome;
  std::vector<std::string> peers{std::string()};  // the broadcast first
  const std::string own = g_dbus_connection_get_unique_name(impostor);
  signals = make(own);
  // g_dbus_connection_emit_signal consumes a floating value, so each one is sunk first to last
  // through the sends to several peers.
  for (const auto& signal : signals) owned.push_back(g_variant_ref_sink(signal.args));
  if (GVariant* names = call_bus("ListNames")) {
    GVariantIter* iter = nullptr;
    const gchar* name = nullptr;
    g_variant_get(names, "(as)", &iter);
    // ListNames gives well-known names too; only those starting with ':' are kept, so a peer is
    // not addressed again for each well-known name it owns.
    while (g_variant_iter_next(iter, "&s", &name))
      if (name[0] == ':' && own != name && std::find(spared.begin(), spared.end(), name) == spared.end())
        peers.emplace_back(name);
    g_variant_iter_free(iter);
    g_variant_unref(names);
  } else {
    outcome = fail("impostor cannot list the bus's names: " + take_error(error).message);
  }
  // With two signals and three listed peers, eight messages go out: four for the first signal,
  // then four for the second.
  for (size_t i = 0; outcome && i < signals.size(); ++i) {
    for (const auto& peer : peers) {
      if (!g_dbus_connection_emit_signal(impostor, peer.empty() ? nullptr : peer.c_str(), signals[i].path.c_str(),
                                         signals[i].interface.c_str(), signals[i].member.c_str(), owned[i],
                                         &error)) {
        outcome = fail("impostor's " + signals[i].member + " not sent: " + take_error(error).message);
        break;
      }
    }
  }
  // The bus handles one connection's messages in order: once this call is
  // answered, every signal above has been routed.
  if (outcome) {
    if (GVariant* id = call_bus("GetId"))
      g_variant_unref(id);
    else
      outcome = fail("impostor's round trip failed: " + take_error(error).message);
  }
  g_dbus_connection_close_sync(impostor, nullptr, nullptr);
  g_object_unref(impostor);
  release();
  return outcome;
}

}  // namespace orvalis::e2e
