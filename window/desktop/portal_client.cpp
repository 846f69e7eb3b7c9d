#include "window/desktop/portal_client.hpp"

#include <cstring>
#include <string>

#include "support/main_thread.hpp"

namespace orvalis {

namespace {

constexpr const char* kPortalBus = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettingsInterface = "org.freedesktop.portal.Settings";
constexpr const char* kNamespace = "org.freedesktop.appearance";
constexpr const char* kKey = "color-scheme";

struct DBusErrorGuard {
  DBusError error;
  DBusErrorGuard() { dbus_error_init(&error); }
  ~DBusErrorGuard() { dbus_error_free(&error); }
};

}  // namespace

std::optional<std::uint32_t> read_wrapped_uint32(DBusMessageIter* iter) {
  DBusMessageIter current = *iter;
  for (int depth = 0; depth < 3; ++depth) {
    int type = dbus_message_iter_get_arg_type(&current);
    if (type == DBUS_TYPE_UINT32) {
      dbus_uint32_t value = 0;
      dbus_message_iter_get_basic(&current, &value);
      return value;
    }
    if (type != DBUS_TYPE_VARIANT) return std::nullopt;
    DBusMessageIter inner;
    dbus_message_iter_recurse(&current, &inner);
    current = inner;
  }
  return std::nullopt;
}

bool is_theme_change(std::optional<std::uint32_t> before, std::uint32_t after) {
  // Unknown before (no answer to the Read): the window kept whatever GTK had.
  return !before || (*before == 1) != (after == 1);
}

Result<std::unique_ptr<PortalClient>> PortalClient::connect(ColorSchemeListener on_change) {
  dbus_threads_init_default();
  DBusErrorGuard err;
  DBusConnection* connection = dbus_bus_get_private(DBUS_BUS_SESSION, &err.error);
  if (!connection) return fail(err.error.message ? err.error.message : "cannot connect to the session bus");
  dbus_connection_set_exit_on_disconnect(connection, FALSE);
  std::string rule = std::string("type='signal',sender='") + kPortalBus + "',interface='" + kSettingsInterface +
                     "',member='SettingChanged',path='" + kPortalPath + "',arg0='" + kNamespace + "',arg1='" +
                     kKey + "'";
  // The portal may start, stop or be replaced; its current owner is followed.
  std::string owner_rule = std::string(
                               "type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',"
                               "member='NameOwnerChanged',arg0='") +
                           kPortalBus + "'";
  dbus_bus_add_match(connection, rule.c_str(), &err.error);
  if (!dbus_error_is_set(&err.error)) dbus_bus_add_match(connection, owner_rule.c_str(), &err.error);
  if (dbus_error_is_set(&err.error)) {
    std::string message = err.error.message;
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
    return fail(message);
  }
  auto client = std::unique_ptr<PortalClient>(new PortalClient(connection, std::move(on_change)));
  dbus_connection_add_filter(connection, &PortalClient::filter, client.get(), nullptr);
  client->send_read();
  // std::thread throws std::system_error when the thread cannot start; the
  // caller turns that into the start-up failure.
  client->listener_ = std::thread([raw = client.get()] { raw->listen(); });
  return client;
}

PortalClient::PortalClient(DBusConnection* connection, ColorSchemeListener on_change)
    : connection_(connection), on_change_(std::make_shared<ColorSchemeListener>(std::move(on_change))) {}

PortalClient::~PortalClient() {
  // Closing the socket does not wake a blocked poll, so the listener waits in
  // bounded slices and looks at the stop flag between them.
  stop_ = true;
  if (listener_.joinable()) listener_.join();
  dbus_connection_close(connection_);
  dbus_connection_unref(connection_);
}

void PortalClient::listen() {
  constexpr int kSliceMs = 500;
  while (!stop_ && dbus_connection_read_write_dispatch(connection_, kSliceMs)) {
  }
}

void PortalClient::deliver(std::uint32_t scheme) {
  post_to_main([listener = std::weak_ptr(on_change_), scheme] {
    if (auto alive = listener.lock(); alive && *alive) (*alive)(scheme);
  });
}

DBusHandlerResult PortalClient::filter(DBusConnection*, DBusMessage* message, void* data) {
  auto* self = static_cast<PortalClient*>(data);
  if (dbus_message_is_signal(message, DBUS_INTERFACE_DBUS, "NameOwnerChanged")) {
    // Only the bus itself tells who owns a name: any peer can send a signal
    // of this name, to anyone, and would then be taken for the portal.
    const char* sender = dbus_message_get_sender(message);
    if (!sender || std::strcmp(sender, DBUS_SERVICE_DBUS) != 0 || !dbus_message_has_path(message, DBUS_PATH_DBUS))
      return DBUS_HANDLER_RESULT_HANDLED;
    const char *name = nullptr, *old_owner = nullptr, *new_owner = nullptr;
    if (dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING, &old_owner,
                              DBUS_TYPE_STRING, &new_owner, DBUS_TYPE_INVALID) &&
        std::strcmp(name, kPortalBus) == 0)
      self->portal_owner_ = new_owner;
    return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
  }
  if (!dbus_message_is_signal(message, kSettingsInterface, "SettingChanged"))
    return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
  // A change counts only from the portal itself, at its own path: any peer
  // on the session bus can send a signal with this name.
  const char* sender = dbus_message_get_sender(message);
  if (!sender || self->portal_owner_.empty() || self->portal_owner_ != sender ||
      !dbus_message_has_path(message, kPortalPath))
    return DBUS_HANDLER_RESULT_HANDLED;
  DBusMessageIter iter;
  if (!dbus_message_iter_init(message, &iter)) return DBUS_HANDLER_RESULT_HANDLED;
  const char* strings[2] = {nullptr, nullptr};
  for (auto& s : strings) {
    if (dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_STRING) return DBUS_HANDLER_RESULT_HANDLED;
    dbus_message_iter_get_basic(&iter, &s);
    dbus_message_iter_next(&iter);
  }
  if (std::strcmp(strings[0], kNamespace) != 0 || std::strcmp(strings[1], kKey) != 0)
    return DBUS_HANDLER_RESULT_HANDLED;
  if (auto scheme = read_wrapped_uint32(&iter)) {
    bool changed = false;
    {
      std::lock_guard lock(self->mutex_);
      changed = is_theme_change(self->scheme_, *scheme);
      self->scheme_ = *scheme;
      self->read_done_ = true;
    }
    self->answered_.notify_all();
    if (changed) self->deliver(*scheme);
  }
  return DBUS_HANDLER_RESULT_HANDLED;
}

void PortalClient::send_read() {
  read_sent_ = std::chrono::steady_clock::now();
  DBusMessage* call = dbus_message_new_method_call(kPortalBus, kPortalPath, kSettingsInterface, "Read");
  DBusPendingCall* pending = nullptr;
  if (call) {
    const char* ns = kNamespace;
    const char* key = kKey;
    dbus_message_append_args(call, DBUS_TYPE_STRING, &ns, DBUS_TYPE_STRING, &key, DBUS_TYPE_INVALID);
    dbus_connection_send_with_reply(connection_, call, &pending, 1000);
    dbus_message_unref(call);
  }
  if (!pending || !dbus_pending_call_set_notify(pending, &PortalClient::on_read_reply, this, nullptr)) {
    std::lock_guard lock(mutex_);
    read_done_ = true;
  }
  if (pending) dbus_pending_call_unref(pending);
}

void PortalClient::on_read_reply(DBusPendingCall* pending, void* data) {
  auto* self = static_cast<PortalClient*>(data);
  std::optional<std::uint32_t> value;
  if (DBusMessage* reply = dbus_pending_call_steal_reply(pending)) {
    DBusMessageIter iter;
    // Whoever answered for the portal's name, even with an error, is its
    // current owner; an error from the bus itself means there is none yet.
    const char* sender = dbus_message_get_sender(reply);
    if (sender && std::strcmp(sender, "org.freedesktop.DBus") != 0) self->portal_owner_ = sender;
    if (dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_METHOD_RETURN && dbus_message_iter_init(reply, &iter))
      value = read_wrapped_uint32(&iter);
    dbus_message_unref(reply);
  }
  bool late = false;
  {
    std::lock_guard lock(self->mutex_);
    if (!self->read_done_) {
      self->scheme_ = value;
      late = self->read_given_up_;
    }
    self->read_done_ = true;
  }
  self->answered_.notify_all();
  // A portal still starting when the window was created: apply its answer now.
  if (late && value) self->deliver(*value);
}

std::optional<std::uint32_t> PortalClient::read_color_scheme() {
  std::unique_lock lock(mutex_);
  if (!answered_.wait_until(lock, read_sent_ + std::chrono::milliseconds(1000), [this] { return read_done_; }))
    read_given_up_ = true;
  return scheme_;
}

}  // namespace orvalis
