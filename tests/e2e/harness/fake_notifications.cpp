/*
 * Answers notification and file-manager calls on a dedicated thread with its own GLib context and
 * bus connection, while the test thread inspects what arrived. start() launches that thread and
 * blocks until the names are owned or setup fails. Calls then reach on_call, which records them
 * under mutex_, and notifications() and shown_items() copy the records out under the same lock.
 * The invoke_action methods go the other way and send signals to clients. The destructor stops the
 * loop and joins the thread, which tears down its own bus state.
 */
#include "harness/fake_notifications.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <future>
#include <thread>

#include "harness/forged_signals.hpp"
#include "support/gerror.hpp"

namespace orvalis::e2e {

namespace {

constexpr const char* kNotifications = "org.freedesktop.Notifications";
constexpr const char* kNotificationsPath = "/org/freedesktop/Notifications";
constexpr const char* kFileManager = "org.freedesktop.FileManager1";
constexpr const char* kFileManagerPath = "/org/freedesktop/FileManager1";

// The order of the interfaces matters: start() picks them by index, with Notifications at 0 and
// FileManager1 at 1.
constexpr const char* kIntrospection =
    "<node>"
    " <interface name='org.freedesktop.Notifications'>"
    "  <method name='Notify'>"
    "   <arg type='s' direction='in'/><arg type='u' direction='in'/><arg type='s' direction='in'/>"
    "   <arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='as' direction='in'/>"
    "   <arg type='a{sv}' direction='in'/><arg type='i' direction='in'/><arg type='u' direction='out'/>"
    "  </method>"
    "  <method name='CloseNotification'><arg type='u' direction='in'/></method>"
    "  <method name='GetCapabilities'><arg type='as' direction='out'/></method>"
    "  <method name='GetServerInformation'>"
    "   <arg type='s' direction='out'/><arg type='s' direction='out'/>"
    "   <arg type='s' direction='out'/><arg type='s' direction='out'/>"
    "  </method>"
    " </interface>"
    " <interface name='org.freedesktop.FileManager1'>"
    "  <method name='ShowItems'><arg type='as' direction='in'/><arg type='s' direction='in'/></method>"
    "  <method name='ShowFolders'><arg type='as' direction='in'/><arg type='s' direction='in'/></method>"
    " </interface>"
    "</node>";

}  // namespace

bool FakeNotification::has_action(const std::string& key) const {
  // Keys sit at even positions, so a label equal to the key does not match. Comparing i + 1 with
  // the size keeps an empty list from underflowing and leaves out a trailing key without a label.
  for (size_t i = 0; i + 1 < actions.size(); i += 2)
    if (actions[i] == key) return true;
  return false;
}

struct FakeNotifications::Bus {
  GMainContext* context = nullptr;
  GMainLoop* main_loop = nullptr;
  GDBusConnection* connection = nullptr;
  std::thread thread;
  // Names requested but not yet granted. Changed and read on the bus thread alone, like lost, so
  // neither needs the mutex.
  int pending_names = 0;
  bool lost = false;
};

Result<std::unique_ptr<FakeNotifications>> FakeNotifications::start(Options options) {
  std::unique_ptr<FakeNotifications> service(new FakeNotifications());
  service->options_ = options;
  service->bus_ = std::make_unique<Bus>();
  Bus& bus = *service->bus_;
  bus.context = g_main_context_new();
  bus.main_loop = g_main_loop_new(bus.context, FALSE);

  std::promise<Result<void>> owned;
  auto ready = owned.get_future();
  FakeNotifications* self = service.get();
  bus.thread = std::thread([self, &owned, options] {
    Bus& b = *self->bus_;
    // GDBus delivers calls and name callbacks to the context that is thread-default at
    // registration, so this has to come before the export and the name requests.
    g_main_context_push_thread_default(b.context);
    GError* error = nullptr;
    std::vector<guint> registrations;
    std::vector<guint> owners;
    GDBusNodeInfo* node = nullptr;
    static const GDBusInterfaceVTable vtable = {
        +[](GDBusConnection*, const gchar*, const gchar*, const gchar* interface, const gchar* method,
            GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
          static_cast<FakeNotifications*>(data)->on_call(interface, method, parameters, invocation);
        },
        nullptr,
        nullptr,
        {}};

    // The thread's single way out: reports to start(), serves calls only if setup worked, then
    // releases what exists so far. Early failures come through here too, hence the null checks.
    auto finish = [&](Result<void> outcome) {
      bool ok = outcome.has_value();
      owned.set_value(std::move(outcome));
      if (ok) g_main_loop_run(b.main_loop);
      for (auto* invocation : self->unanswered_) g_object_unref(invocation);
      self->unanswered_.clear();
      for (guint owner : owners) g_bus_unown_name(owner);
      for (guint registration : registrations) g_dbus_connection_unregister_object(b.connection, registration);
      if (node) g_dbus_node_info_unref(node);
      if (b.connection) {
        g_dbus_connection_close_sync(b.connection, nullptr, nullptr);
        g_object_unref(b.connection);
        b.connection = nullptr;
      }
      while (g_main_context_iteration(b.context, FALSE)) {
      }
      g_main_context_pop_thread_default(b.context);
    };

    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!address) return finish(fail("no session bus for the fake notifications: " + take_error(error).message));
    b.connection = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_free(address);
    if (!b.connection) return finish(fail("fake notifications cannot connect: " + take_error(error).message));
    // With exit-on-close set, GIO would terminate the whole test process if the bus dropped this
    // connection.
    g_dbus_connection_set_exit_on_close(b.connection, FALSE);
    node = g_dbus_node_info_new_for_xml(kIntrospection, &error);
    if (!node) return finish(fail("fake notifications introspection: " + take_error(error).message));

    std::vector<std::pair<const char*, const char*>> services = {{kNotifications, kNotificationsPath}};
    if (options.file_manager) services.emplace_back(kFileManager, kFileManagerPath);
    // Exports each object before asking for its name, so a client that sees the name finds the
    // object. With the file manager, pending_names climbs to 2 here and falls to 0 in the wait
    // below.
    for (size_t i = 0; i < services.size(); ++i) {
      guint id = g_dbus_connection_register_object(b.connection, services[i].second, node->interfaces[i], &vtable,
                                                   self, nullptr, &error);
      if (!id) return finish(fail("fake notifications cannot export: " + take_error(error).message));
      registrations.push_back(id);
      ++b.pending_names;
      owners.push_back(g_bus_own_name_on_connection(
          b.connection, services[i].first, G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
          +[](GDBusConnection*, const gchar*, gpointer data) { --static_cast<Bus*>(data)->pending_names; },
          +[](GDBusConnection*, const gchar*, gpointer data) { static_cast<Bus*>(data)->lost = true; }, &b,
          nullptr));
    }
    while (b.pending_names > 0 && !b.lost) g_main_context_iteration(b.context, TRUE);
    // DO_NOT_QUEUE turns a name that is already taken into a lost callback, so the wait ends in an
    // error instead of sitting in the bus's queue.
    if (b.lost) return finish(fail("the fake notifications could not own their names"));
    finish({});
  });

  auto started = ready.get();
  // After a failure the thread skips its main loop, so join() needs no quit; the destructor then
  // finds no joinable thread and just releases the loop and context.
  if (!started) {
    bus.thread.join();
    return std::unexpected(started.error());
  }
  return service;
}

FakeNotifications::~FakeNotifications() {
  if (!bus_) return;
  if (bus_->thread.joinable()) {
    // The quit is posted to the bus thread, not called here: start() can return before the loop
    // runs, and a quit made that early would be undone when g_main_loop_run begins.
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

void FakeNotifications::on_call(const char* interface, const char* method, GVariant* parameters,
                                GDBusMethodInvocation* invocation) {
  std::lock_guard lock(mutex_);
  if (g_strcmp0(interface, kFileManager) == 0) {
    if (g_strcmp0(method, "ShowItems") == 0) {
      const gchar** uris = nullptr;
      // The format allocates the array but borrows the strings from parameters, so they are copied
      // and g_free releases the array alone.
      g_variant_get(parameters, "(^a&s&s)", &uris, nullptr);
      std::vector<std::string> list;
      for (auto** uri = uris; uri && *uri; ++uri) list.emplace_back(*uri);
      g_free(uris);
      shown_items_.push_back(std::move(list));
    }
    // ShowFolders gets the same empty reply, but its URIs are not recorded.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    return;
  }
  if (g_strcmp0(method, "GetCapabilities") == 0) {
    // No body markup, so that bodies arrive as plain text.
    const gchar* caps[] = {"actions", "body", "persistence", nullptr};
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
  } else if (g_strcmp0(method, "GetServerInformation") == 0) {
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "fake", "orvalis-e2e", "1", "1.2"));
  } else if (g_strcmp0(method, "CloseNotification") == 0) {
    std::uint32_t id = 0;
    g_variant_get(parameters, "(u)", &id);
    // Marks the entry instead of erasing it, so tests can still read it. An unknown id changes
    // nothing and is answered all the same.
    for (auto& n : notifications_)
      if (n.id == id) n.closed = true;
    g_dbus_method_invocation_return_value(invocation, nullptr);
  } else if (g_strcmp0(method, "Notify") == 0) {
    FakeNotification n;
    const gchar *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
    const gchar** actions = nullptr;
    gint32 timeout = 0;
    // The strings are borrowed from parameters and copied below; the null skips the hints, which
    // are not recorded.
    g_variant_get(parameters, "(&su&s&s&s^a&s@a{sv}i)", &app, &n.replaces_id, &icon, &summary, &body, &actions,
                  nullptr, &timeout);
    n.app_name = app;
    n.summary = summary;
    n.body = body;
    for (auto** a = actions; a && *a; ++a) n.actions.emplace_back(*a);
    g_free(actions);
    // Both unanswered modes record the request as a new entry with its own id, even when it names
    // one to replace, so a test can see that it arrived.
    if (options_.notify != NotifyAnswer::shows) {
      n.id = next_id_++;
      notifications_.push_back(n);
      // Held unanswered; leaving the bus is what a crashed daemon does.
      unanswered_.push_back(G_DBUS_METHOD_INVOCATION(g_object_ref(invocation)));
      if (options_.notify == NotifyAnswer::by_exiting)
        g_dbus_connection_close(g_dbus_method_invocation_get_connection(invocation), nullptr, nullptr, nullptr);
      return;
    }
    // A replaces_id of 0 asks for a new notification. If the first call got id 1, a second with
    // replaces_id 1 overwrites that entry, resets its closed flag and answers 1; one with
    // replaces_id 9 matches nothing and gets id 2.
    auto existing = std::find_if(notifications_.begin(), notifications_.end(),
                                 [&](const FakeNotification& o) { return n.replaces_id && o.id == n.replaces_id; });
    if (existing != notifications_.end()) {
      n.id = existing->id;
      *existing = n;
    } else {
      n.id = next_id_++;
      notifications_.push_back(n);
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", n.id));
  } else {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", method);
  }
}

std::vector<FakeNotification> FakeNotifications::notifications() const {
  std::lock_guard lock(mutex_);
  return notifications_;
}

std::vector<std::vector<std::string>> FakeNotifications::shown_items() const {
  std::lock_guard lock(mutex_);
  return shown_items_;
}

// Success means the signal was queued, not that a client handled it. Neither id nor key is checked
// against the recorded notifications.
Result<void> FakeNotifications::invoke_action(std::uint32_t id, const std::string& key) {
  GError* error = nullptr;
  if (!g_dbus_connection_emit_signal(bus_->connection, nullptr, kNotificationsPath, kNotifications, "ActionInvoked",
                                     g_variant_new("(us)", id, key.c_str()), &error))
    return fail("ActionInvoked not sent: " + take_error(error).message);
  return {};
}

Result<void> FakeNotifications::invoke_action_as_impostor(std::uint32_t id, const std::string& key) {
  // Path, interface and arguments equal those of invoke_action, which leaves the sender to tell
  // the two apart.
  return send_forged_signals(
      [&](const std::string&) {
        return std::vector<ForgedSignal>{
            {kNotificationsPath, kNotifications, "ActionInvoked", g_variant_new("(us)", id, key.c_str())}};
      },
      {g_dbus_connection_get_unique_name(bus_->connection)});
}

}  // namespace orvalis::e2e
