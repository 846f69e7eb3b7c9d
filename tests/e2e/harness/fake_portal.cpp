/*
 * Serves a desktop setting over D-Bus from its own thread, so that a client's reads are answered
 * while the test thread is blocked. start() returns once the bus thread owns the name or has
 * failed. Reads then go through answer_read, which logs them in reads_ and replies at once, from a
 * timer or with an error, as reply_ says; the test thread changes reply_ and inspects reads_ under
 * mutex_. Change signals leave through the portal's own connection or through a separate one with
 * a different sender. The destructor quits the loop and joins the thread.
 */
#include "harness/fake_portal.hpp"

#include <gio/gio.h>

#include <future>
#include <thread>
#include <utility>

#include "harness/forged_signals.hpp"
#include "support/gerror.hpp"

namespace orvalis::e2e {

namespace {

constexpr const char* kBusName = "org.freedesktop.portal.Desktop";
constexpr const char* kObjectPath = "/org/freedesktop/portal/desktop";
constexpr const char* kInterface = "org.freedesktop.portal.Settings";
constexpr const char* kAppearance = "org.freedesktop.appearance";
constexpr const char* kColorScheme = "color-scheme";

constexpr const char* kIntrospection =
    "<node>"
    " <interface name='org.freedesktop.portal.Settings'>"
    "  <method name='Read'>"
    "   <arg type='s' name='namespace' direction='in'/>"
    "   <arg type='s' name='key' direction='in'/>"
    "   <arg type='v' name='value' direction='out'/>"
    "  </method>"
    "  <signal name='SettingChanged'>"
    "   <arg type='s' name='namespace'/>"
    "   <arg type='s' name='key'/>"
    "   <arg type='v' name='value'/>"
    "  </signal>"
    "  <property name='version' type='u' access='read'/>"
    " </interface>"
    "</node>";

// A reply waiting on a timer. invocation is null once answered, which is how the timer's cleanup
// knows whether a reply is still owed.
struct DelayedReply {
  GDBusMethodInvocation* invocation;
  orvalis::e2e::PortalReadReply reply;
};

// Answering consumes the invocation, so this may run only once per call. The "(v)" tuple adds one
// variant layer by itself: color_scheme 1 with variant_layers 1 arrives as a variant holding 1,
// and with 2 as a variant holding a variant holding 1.
void send_read_reply(GDBusMethodInvocation* invocation, const orvalis::e2e::PortalReadReply& reply) {
  if (reply.error) {
    g_dbus_method_invocation_return_dbus_error(invocation, reply.error->c_str(),
                                               "the fake portal refuses the read");
    return;
  }
  GVariant* value = g_variant_new_uint32(reply.color_scheme);
  if (reply.variant_layers >= 2) value = g_variant_new_variant(value);
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
}

// Wraps the value in a single variant layer, whatever variant_layers says for Read. The result is
// a floating reference that g_dbus_connection_emit_signal consumes, so each send needs a new one.
GVariant* setting_changed(const std::string& name_space, const std::string& key, std::uint32_t value) {
  return g_variant_new("(ssv)", name_space.c_str(), key.c_str(), g_variant_new_uint32(value));
}

}  // namespace

struct FakePortal::Bus {
  GMainContext* context = nullptr;
  GMainLoop* main_loop = nullptr;
  GDBusConnection* connection = nullptr;  // set before start() returns, cleared by the thread at its end
  std::thread thread;
  // Set by the name callbacks and read by the wait loop in start(), both on the bus thread, so
  // plain flags suffice.
  bool acquired = false;
  bool lost = false;
};

Result<std::unique_ptr<FakePortal>> FakePortal::start(PortalReadReply reply) {
  std::unique_ptr<FakePortal> portal(new FakePortal());
  portal->reply_ = std::move(reply);
  portal->bus_ = std::make_unique<Bus>();
  Bus& bus = *portal->bus_;
  bus.context = g_main_context_new();
  bus.main_loop = g_main_loop_new(bus.context, FALSE);

  std::promise<Result<void>> owned;
  auto ready = owned.get_future();
  FakePortal* self = portal.get();
  bus.thread = std::thread([self, &owned] {
    Bus& b = *self->bus_;
    // GDBus calls back on the context that is thread-default at registration. Without this push,
    // Read calls would go to the default context, which this thread does not run.
    g_main_context_push_thread_default(b.context);
    GError* error = nullptr;
    guint registration = 0;
    guint owner = 0;
    GDBusNodeInfo* node = nullptr;
    // Only the vtable's method handler is used; the version property is answered through it too.
    static const GDBusInterfaceVTable vtable = {
        +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
            GDBusMethodInvocation* invocation, gpointer data) {
          auto* portal = static_cast<FakePortal*>(data);
          if (g_strcmp0(method, "Read") == 0) {
            portal->answer_read(parameters, invocation);
            return;
          }
          g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod",
                                                     "the fake portal implements Read only");
        },
        +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GError**,
            gpointer) -> GVariant* { return g_variant_new_uint32(1); },
        nullptr,
        {}};

    // Each path of the thread ends here exactly once, because start() waits on the promise it
    // fulfils. After a success it blocks in the main loop until the destructor quits it; after a
    // failure it goes straight to the cleanup, where the checks skip what was never created.
    auto finish = [&](Result<void> outcome) {
      bool ok = outcome.has_value();
      owned.set_value(std::move(outcome));
      if (ok) g_main_loop_run(b.main_loop);
      if (owner) g_bus_unown_name(owner);
      if (registration) g_dbus_connection_unregister_object(b.connection, registration);
      if (node) g_dbus_node_info_unref(node);
      if (b.connection) {
        g_dbus_connection_close_sync(b.connection, nullptr, nullptr);
        g_object_unref(b.connection);
        b.connection = nullptr;
      }
      // Runs callbacks that the teardown left queued before the context is given up.
      while (g_main_context_iteration(b.context, FALSE)) {
      }
      g_main_context_pop_thread_default(b.context);
    };

    // A private connection, so that closing it gives the name back at once.
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!address) return finish(fail("no session bus for the fake portal: " + take_error(error).message));
    b.connection = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_free(address);
    if (!b.connection) return finish(fail("fake portal cannot connect: " + take_error(error).message));
    // Keeps GIO from terminating the test process if the bus closes this connection.
    g_dbus_connection_set_exit_on_close(b.connection, FALSE);

    node = g_dbus_node_info_new_for_xml(kIntrospection, &error);
    if (!node) return finish(fail("fake portal introspection: " + take_error(error).message));
    // The object is exported before the name is requested, so a client that finds the name can
    // call Read straight away. An id of 0 means the export failed.
    registration = g_dbus_connection_register_object(b.connection, kObjectPath, node->interfaces[0], &vtable, self,
                                                     nullptr, &error);
    if (!registration) return finish(fail("fake portal cannot export its object: " + take_error(error).message));

    // DO_NOT_QUEUE makes a name that is already taken report lost, which ends the wait below with
    // an error rather than leaving this connection in line for the name.
    owner = g_bus_own_name_on_connection(
        b.connection, kBusName, G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
        +[](GDBusConnection*, const gchar*, gpointer data) { static_cast<Bus*>(data)->acquired = true; },
        +[](GDBusConnection*, const gchar*, gpointer data) { static_cast<Bus*>(data)->lost = true; }, &b, nullptr);
    while (!b.acquired && !b.lost) g_main_context_iteration(b.context, TRUE);
    if (b.lost) return finish(fail(std::string("the fake portal could not own ") + kBusName));
    finish({});
  });

  auto started = ready.get();
  // The thread never enters its loop after a failure, so it can be joined without a quit. The
  // destructor then sees no joinable thread and releases just the loop and context.
  if (!started) {
    bus.thread.join();
    return std::unexpected(started.error());
  }
  return portal;
}

FakePortal::~FakePortal() {
  if (!bus_) return;
  if (bus_->thread.joinable()) {
    // Posts the quit as a callback on the bus thread. The promise is fulfilled before the loop
    // starts, so a direct quit from here could come too early and be forgotten when
    // g_main_loop_run begins.
    g_main_context_invoke(
        bus_->context,
        [](gpointer data) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(data));
          return G_SOURCE_REMOVE;
        },
        bus_->main_loop);
    bus_->thread.join();
  }
  g_main_loop_unref(bus_->main_loop);
  g_main_context_unref(bus_->context);
}

// Runs on the bus thread. The lock covers only the logging and the copy of reply_, so the test
// thread is not held up while a reply is sent, and set_read_reply affects later reads but not one
// already being answered.
void FakePortal::answer_read(GVariant* parameters, GDBusMethodInvocation* invocation) {
  const gchar* name_space = nullptr;
  const gchar* key = nullptr;
  g_variant_get(parameters, "(&s&s)", &name_space, &key);
  PortalReadReply reply;
  {
    std::lock_guard lock(mutex_);
    reads_.emplace_back(name_space, key);
    reply = reply_;
  }
  // Other settings are logged too but get NotFound at once; the configured error and delay apply
  // to the colour scheme alone.
  if (g_strcmp0(name_space, kAppearance) != 0 || g_strcmp0(key, kColorScheme) != 0) {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.NotFound",
                                               "Requested setting not found");
    return;
  }
  if (reply.delay > std::chrono::milliseconds::zero()) {
    // A portal still starting up: the reply goes out from a timer on the portal's own context.
    auto* pending = new DelayedReply{invocation, std::move(reply)};
    // A timer, unlike a sleep, leaves the bus thread free to take further calls during the delay.
    GSource* timer = g_timeout_source_new(static_cast<guint>(pending->reply.delay.count()));
    g_source_set_callback(
        timer,
        [](gpointer data) -> gboolean {
          auto* p = static_cast<DelayedReply*>(data);
          // Nulls the pointer because the reply consumes the invocation. Removing the source then
          // runs the destroy callback, which sees null and only deletes p.
          send_read_reply(std::exchange(p->invocation, nullptr), p->reply);
          return G_SOURCE_REMOVE;
        },
        pending,
        [](gpointer data) {
          auto* p = static_cast<DelayedReply*>(data);
          // Stopped before the timer ran: the caller still gets an answer.
          if (p->invocation)
            g_dbus_method_invocation_return_dbus_error(p->invocation, "org.freedesktop.DBus.Error.NoReply",
                                                       "the fake portal stopped");
          delete p;
        });
    // This is the bus thread, so its thread-default context is the one the main loop runs. The
    // context takes its own reference to the timer, and the one from creation can go.
    g_source_attach(timer, g_main_context_get_thread_default());
    g_source_unref(timer);
    return;
  }
  send_read_reply(invocation, reply);
}

void FakePortal::set_read_reply(PortalReadReply reply) {
  std::lock_guard lock(mutex_);
  reply_ = std::move(reply);
}

std::vector<std::pair<std::string, std::string>> FakePortal::reads() const {
  std::lock_guard lock(mutex_);
  return reads_;
}

// Counts a read from the moment it arrives, even if its reply is delayed or an error.
int FakePortal::color_scheme_reads() const {
  std::lock_guard lock(mutex_);
  int count = 0;
  for (const auto& [name_space, key] : reads_) count += name_space == kAppearance && key == kColorScheme;
  return count;
}

// The count runs from start(), as reads_ is never cleared: after 2 reads, pass 3 to wait for
// another. Even a zero budget checks once.
bool FakePortal::wait_for_color_scheme_reads(int count, Clock::duration budget) const {
  return wait_until(budget, [&] { return color_scheme_reads() >= count; });
}

Result<void> FakePortal::emit_setting_changed(const std::string& name_space, const std::string& key,
                                              std::uint32_t value) {
  return emit_setting_changed_at(kObjectPath, name_space, key, value);
}

Result<void> FakePortal::emit_setting_changed_at(const std::string& object_path, const std::string& name_space,
                                                 const std::string& key, std::uint32_t value) {
  // GDBus connections may be used from any thread; the message goes out in order.
  GError* error = nullptr;
  // The null destination makes this a broadcast. Success means the signal was queued, not that a
  // client has received it.
  if (!g_dbus_connection_emit_signal(bus_->connection, nullptr, object_path.c_str(), kInterface, "SettingChanged",
                                     setting_changed(name_space, key, value), &error))
    return fail("SettingChanged not sent: " + take_error(error).message);
  return {};
}

Result<void> FakePortal::emit_setting_changed_as_impostor(const std::string& name_space, const std::string& key,
                                                          std::uint32_t value) {
  GError* error = nullptr;
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!address) return fail("no session bus for the impostor: " + take_error(error).message);
  // The bus gives each connection its own unique name, so these signals match the portal's in path
  // and interface but not in sender.
  GDBusConnection* impostor = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  g_free(address);
  if (!impostor) return fail("impostor cannot connect: " + take_error(error).message);
  g_dbus_connection_set_exit_on_close(impostor, FALSE);

  // Waits up to 5000 ms. Returns null with error set on failure, otherwise a reply that the caller
  // must unref.
  auto call_bus = [&](const char* method, GVariant* args) {
    return g_dbus_connection_call_sync(impostor, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                       "org.freedesktop.DBus", method, args, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
                                       nullptr, &error);
  };
  Result<void> outcome;
  std::vector<std::string> peers;
  const std::string own = g_dbus_connection_get_unique_name(impostor);
  const char* portal_owner = g_dbus_connection_get_unique_name(bus_->connection);
  if (GVariant* names = call_bus("ListNames", nullptr)) {
    GVariantIter* iter = nullptr;
    const gchar* name = nullptr;
    g_variant_get(names, "(as)", &iter);
    while (g_variant_iter_next(iter, "&s", &name)) {
      // Well-known names are skipped, since they would list their owner a second time. If :1.3 is
      // the portal, :1.5 a client and :1.7 the impostor, only :1.5 is kept.
      if (name[0] == ':' && own != name && g_strcmp0(name, portal_owner) != 0) peers.emplace_back(name);
    }
    g_variant_iter_free(iter);
    g_variant_unref(names);
  } else {
    outcome = fail("impostor cannot list the bus's names: " + take_error(error).message);
  }
  // Broadcast first, as the portal sends it; then addressed to each peer, which no match rule filters out.
  peers.insert(peers.begin(), std::string());
  for (const auto& peer : peers) {
    // Stops at the first failure, and sends nothing at all if the names could not be listed. With
    // one peer, two signals go out.
    if (!outcome) break;
    if (!g_dbus_connection_emit_signal(impostor, peer.empty() ? nullptr : peer.c_str(), kObjectPath, kInterface,
                                       "SettingChanged", setting_changed(name_space, key, value), &error))
      outcome = fail("impostor's SettingChanged not sent: " + take_error(error).message);
  }
  // The bus handles one connection's messages in order: once this call is
  // answered, every signal above has been routed.
  if (outcome) {
    if (GVariant* id = call_bus("GetId", nullptr))
      g_variant_unref(id);
    else
      outcome = fail("impostor's round trip failed: " + take_error(error).message);
  }
  // Reached after a failure as well, so the impostor leaves the bus whatever the outcome.
  g_dbus_connection_close_sync(impostor, nullptr, nullptr);
  g_object_unref(impostor);
  return outcome;
}

Result<void> FakePortal::emit_color_scheme_as_forged_owner(std::uint32_t value) {
  const std::string portal_owner = g_dbus_connection_get_unique_name(bus_->connection);
  return send_forged_signals(
      [&](const std::string& own) {
        // The order matters: the first signal says that kBusName moved from the portal's unique
        // name to own, so a client that believed it would take the SettingChanged that follows for
        // the portal's.
        return std::vector<ForgedSignal>{
            {"/org/freedesktop/DBus", "org.freedesktop.DBus", "NameOwnerChanged",
             g_variant_new("(sss)", kBusName, portal_owner.c_str(), own.c_str())},
            {kObjectPath, kInterface, "SettingChanged", setting_changed(kAppearance, kColorScheme, value)}};
      },
      {portal_owner});
}

}  // namespace orvalis::e2e
