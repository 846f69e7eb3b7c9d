/*
 * Shows download notifications over the session bus, or logs a line when none can be shown. saved,
 * failed and pending build a Message for send, which connects on first use, parks messages
 * meanwhile and then calls Notify. on_reply records the notification's id and handlers, and
 * on_signal runs the handler of a pressed action. in_flight_ counts unfinished work, and
 * settle_one runs the when_delivered callbacks once it reaches zero. Asynchronous callbacks hold a
 * bare `this`, so the destructor cancels them and they must test for that before touching it.
 */
#include "window/desktop/download_notifier.hpp"

#include <cstdlib>

#include "support/gerror.hpp"
#include "support/glib_ptr.hpp"

namespace orvalis {

namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
// Also bounds how long one call to a silent service can hold back when_delivered.
constexpr int kCallTimeoutMs = 5000;

// Only the session bus that exists is used: GLib would otherwise start one on
// the display (dbus-launch) just to show a notification.
bool session_bus_exists() {
  // An empty address counts as unset, and the socket in the runtime directory is looked for
  // instead.
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return true;
  GCharPtr socket(g_build_filename(g_get_user_runtime_dir(), "bus", nullptr));
  return g_file_test(socket.get(), G_FILE_TEST_EXISTS);
}

std::string escaped(const std::string& text) { return take_string(g_markup_escape_text(text.c_str(), -1)); }

// The URI of the directory that holds `path`, not of `path` itself.
std::string folder_uri(const std::string& path) {
  GCharPtr folder(g_path_get_dirname(path.c_str()));
  GErrorSlot error;
  return take_string(g_filename_to_uri(folder.get(), nullptr, error.out()));
}

// The destructor cancels the pending calls, so a callback that sees this must not use its
// notifier.
bool cancelled(const GErrorSlot& error) { return g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED); }

}  // namespace

DownloadNotifier::DownloadNotifier(std::string app_name, std::string icon_name)
    : app_name_(std::move(app_name)), icon_name_(std::move(icon_name)), cancellable_(adopt(g_cancellable_new())) {}

DownloadNotifier::~DownloadNotifier() {
  // Cancelled callbacks still run later, from the main loop, and find the cancellation there. The
  // name watch and the signal subscriptions do not use the cancellable, so they are removed by
  // their ids; 0 means never made.
  g_cancellable_cancel(cancellable_.get());
  if (owner_watch_) g_bus_unwatch_name(owner_watch_);
  if (bus_) {
    if (action_subscription_) g_dbus_connection_signal_unsubscribe(bus_.get(), action_subscription_);
    if (closed_subscription_) g_dbus_connection_signal_unsubscribe(bus_.get(), closed_subscription_);
  }
}

void DownloadNotifier::connect_bus() {
  // Tried once: nothing here sets the state back to idle, so a bus found absent stays absent.
  if (bus_state_ != BusState::idle) return;
  if (!session_bus_exists()) {
    bus_state_ = BusState::absent;
    return;
  }
  bus_state_ = BusState::connecting;
  g_bus_get(
      G_BUS_TYPE_SESSION, cancellable_.get(),
      [](GObject*, GAsyncResult* result, gpointer data) {
        GErrorSlot error;
        GDBusConnection* bus = g_bus_get_finish(result, error.out());
        if (cancelled(error)) return;
        auto* self = static_cast<DownloadNotifier*>(data);
        if (!bus)
          g_message("no session bus for download notifications: %s", error.message_or("unknown error").c_str());
        // Called without a bus as well, so that the parked messages reach the log and their count
        // is released.
        self->on_bus(bus);
      },
      this);
}

void DownloadNotifier::on_bus(GDBusConnection* bus) {
  bus_ = adopt(bus);
  bus_state_ = bus ? BusState::ready : BusState::absent;
  if (bus) {
    // Any peer may send a signal of these names, to anyone: on_signal
    // checks who sent it.
    auto subscribe = [&](const char* member) {
      return g_dbus_connection_signal_subscribe(
          bus, nullptr, kInterface, member, kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
          [](GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* signal,
             GVariant* parameters,
             gpointer data) { static_cast<DownloadNotifier*>(data)->on_signal(sender, signal, parameters); },
          this, nullptr);
    };
    action_subscription_ = subscribe("ActionInvoked");
    closed_subscription_ = subscribe("NotificationClosed");
    // A service that leaves the bus does not answer what it was asked.
    owner_watch_ = g_bus_watch_name_on_connection(
        bus, kService, G_BUS_NAME_WATCHER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar* owner, gpointer data) {
          static_cast<DownloadNotifier*>(data)->on_owner(owner);
        },
        [](GDBusConnection*, const gchar*, gpointer data) {
          static_cast<DownloadNotifier*>(data)->on_owner(nullptr);
        },
        this, nullptr);
    // Not counted in in_flight_, so when_delivered does not wait for this answer.
    g_dbus_connection_call(
        bus, kService, kPath, kInterface, "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"),
        G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, cancellable_.get(),
        [](GObject* source, GAsyncResult* result, gpointer data) {
          GErrorSlot error;
          GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
          if (cancelled(error) || !reply) return;
          auto* self = static_cast<DownloadNotifier*>(data);
          GVariantPtr list(g_variant_get_child_value(reply.get(), 0));
          // Frees the array alone: its strings belong to `list`, which has to outlive it.
          std::unique_ptr<const gchar*, GFreeDeleter> caps(g_variant_get_strv(list.get(), nullptr));
          self->body_markup_ = caps && g_strv_contains(caps.get(), "body-markup");
        },
        this);
  }
  auto waiting = std::move(waiting_for_bus_);
  waiting_for_bus_.clear();
  // The state is settled by now, so send delivers or logs these instead of parking them again.
  for (auto& message : waiting) send(std::move(message));
  // Releases the one count send took for the whole parked list. Coming after the loop, it cannot
  // bring the count to zero while those messages are being sent.
  --in_flight_;
  settle_one();
}

void DownloadNotifier::on_owner(const char* owner) {
  // The watch also reports a missing owner at the start; this tells that from a service that was
  // there and has gone.
  const bool left = !owner_.empty();
  owner_ = owner ? owner : "";
  if (owner) {
    // A service that timed out may be asked again once the name has an owner.
    service_unanswering_ = false;
    return;
  }
  if (!left) return;  // no owner yet: a call may be starting the service
  // Whatever it was asked is given up now, not when the calls time out.
  std::vector<std::uint64_t> ids;
  // The ids are copied first because end_call erases from calls_ and on_reply may send a queued
  // update, which adds to it.
  for (const auto& [id, call] : calls_) ids.push_back(id);
  for (std::uint64_t id : ids) {
    auto call = end_call(id);
    // A call without a message is a CloseNotification, which has nothing to log.
    if (call && call->message)
      on_reply(std::move(*call->message), nullptr, "the notification service left the bus");
  }
  settle_one();
}

void DownloadNotifier::saved(const std::string& path, bool offer_folder) {
  // File names may hold bytes that are not UTF-8, which D-Bus strings must be, so the display
  // forms are used. /tmp/caja/a.pdf gives «a.pdf» en caja.
  GCharPtr name(g_filename_display_basename(path.c_str()));
  GCharPtr folder_path(g_path_get_dirname(path.c_str()));
  GCharPtr folder(g_filename_display_basename(folder_path.get()));
  Message message{.summary = "Descarga completada",
                  .body = std::string("Guardado como «") + name.get() + "» en " + folder.get(),
                  .fallback_line = std::string("download saved as ") + path};
  if (offer_folder) {
    // "default" is the key for a click on the notification itself; the other is shown as a button.
    message.actions = {{"default", "Mostrar en la carpeta"}, {"show-folder", "Mostrar en la carpeta"}};
    // Copies the path, since the handler may run long after this call has returned.
    auto show = [this, path] { show_folder(path); };
    message.handlers = {{"default", show}, {"show-folder", show}};
  }
  send(std::move(message));
}

void DownloadNotifier::failed(const std::string& name, const std::string& reason) {
  send(Message{.summary = "Descarga fallida",
               .body = "«" + name + "»: " + reason,
               .fallback_line = "download of " + name + " failed: " + reason});
}

void DownloadNotifier::pending(const std::vector<std::string>& names, std::function<void()> on_cancel) {
  // No names means withdraw the notice. While a Notify is under way its id is not known yet, so
  // on_reply does the closing; otherwise the known id is closed and forgotten.
  if (names.empty()) {
    queued_pending_.reset();
    if (pending_in_flight_)
      withdraw_pending_ = true;
    else if (pending_id_)
      close(std::exchange(pending_id_, 0));
    return;
  }
  std::string list;
  for (const auto& name : names) list += (list.empty() ? "" : ", ") + name;
  send(Message{.summary = "Descargas en curso",
               .body = "Aún llegan: " + list,
               .actions = {{"cancel", "Cancelar"}},
               .handlers = {{"cancel", std::move(on_cancel)}},
               .resident = true,
               .fallback_line = "downloads still coming: " + list,
               .replace_pending = true});
}

void DownloadNotifier::send(Message message) {
  // One update of the pending notification at a time, so that each replaces
  // the one before instead of adding another.
  if (message.replace_pending && pending_in_flight_) {
    // A newer list overrides an earlier withdrawal, and the latest one alone is kept: with A on
    // its way, B and then C leave just C to be sent.
    withdraw_pending_ = false;
    queued_pending_ = std::move(message);
    return;
  }
  connect_bus();
  if (bus_state_ == BusState::connecting) {
    // The first parked message takes one count for the whole list.
    if (waiting_for_bus_.empty()) ++in_flight_;  // settled by on_bus
    waiting_for_bus_.push_back(std::move(message));
    return;
  }
  if (bus_state_ != BusState::ready || service_unanswering_) {
    g_message("%s", message.fallback_line.c_str());
    return;
  }
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  for (const auto& [key, label] : message.actions) {
    g_variant_builder_add(&actions, "s", key.c_str());
    g_variant_builder_add(&actions, "s", label.c_str());
  }
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "category",
                        g_variant_new_string(message.replace_pending ? "transfer" : "transfer.complete"));
  if (message.resident) g_variant_builder_add(&hints, "{sv}", "resident", g_variant_new_boolean(TRUE));
  // A name may hold & or <. A service that reads markup needs them escaped, while one that does
  // not would show the escapes as text.
  const std::string body = body_markup_ ? escaped(message.body) : message.body;
  GObjectPtr<GDBusMessage> call = adopt(g_dbus_message_new_method_call(kService, kPath, kInterface, "Notify"));
  // A replaced id of 0 asks for a new notification. The last value is the expiry: 0 keeps the
  // notice until it is closed, -1 leaves the time to the service.
  g_dbus_message_set_body(
      call.get(), g_variant_new("(susssasa{sv}i)", app_name_.c_str(), message.replace_pending ? pending_id_ : 0u,
                                icon_name_.c_str(), message.summary.c_str(), body.c_str(), &actions, &hints,
                                message.resident ? 0 : -1));
  if (message.replace_pending) pending_in_flight_ = true;
  // The reply, unlike g_dbus_connection_call's, tells which connection
  // answered: the only one whose action signals are believed.
  struct Pending {
    DownloadNotifier* self;
    std::uint64_t call;
  };
  // The callback gets the call's number rather than the message, because on_owner may give the
  // call up first. The body is already built, so the message can be moved away here.
  const std::uint64_t id = begin_call(std::move(message));
  g_dbus_connection_send_message_with_reply(
      bus_.get(), call.get(), G_DBUS_SEND_MESSAGE_FLAGS_NONE, kCallTimeoutMs, nullptr, cancellable_.get(),
      [](GObject* source, GAsyncResult* result, gpointer data) {
        // Takes ownership before the early returns, so the request is freed on those paths too.
        std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
        GErrorSlot error;
        GObjectPtr<GDBusMessage> reply =
            adopt(g_dbus_connection_send_message_with_reply_finish(G_DBUS_CONNECTION(source), result, error.out()));
        if (cancelled(error)) return;
        DownloadNotifier* self = pending->self;
        // Past its time the service is not asked again until it comes back:
        // every later message would wait as long.
        if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) self->service_unanswering_ = true;
        auto ended = self->end_call(pending->call);
        if (!ended) return;  // given up already
        self->on_reply(std::move(*ended->message), reply.get(), error.message_or("no reply"));
        // Comes after on_reply, which may have sent the queued update, so the waiters wait for
        // that one as well.
        self->settle_one();
      },
      new Pending{this, id});
}

// Needs a matching end_call, or in_flight_ never gets back to zero and the when_delivered
// callbacks never run.
std::uint64_t DownloadNotifier::begin_call(std::optional<Message> message) {
  const std::uint64_t id = next_call_++;
  calls_[id] = Call{std::move(message)};
  ++in_flight_;
  return id;
}

// Hands a call out once. A reply and on_owner may both try to end it; the later one gets nullopt
// and the count is not lowered twice. Callers run settle_one themselves, after handling the
// result.
std::optional<DownloadNotifier::Call> DownloadNotifier::end_call(std::uint64_t call) {
  auto it = calls_.find(call);
  if (it == calls_.end()) return std::nullopt;
  Call ended = std::move(it->second);
  calls_.erase(it);
  --in_flight_;
  return ended;
}

// Serves answers and given-up calls alike; for the latter `reply` is null and `failure` holds the
// reason to log.
void DownloadNotifier::on_reply(Message message, GDBusMessage* reply, const std::string& failure) {
  GErrorSlot error;
  // An error sent by the service arrives as an ordinary reply message, so it has to be turned into
  // a GError here.
  if (!reply || g_dbus_message_to_gerror(reply, error.out())) {
    g_message("%s (no notification: %s)", message.fallback_line.c_str(), error.message_or(failure.c_str()).c_str());
  } else if (GVariant* body = g_dbus_message_get_body(reply);
             body && g_variant_is_of_type(body, G_VARIANT_TYPE("(u)"))) {
    std::uint32_t id = 0;
    g_variant_get(body, "(u)", &id);
    if (message.replace_pending) pending_id_ = id;
    const char* owner = g_dbus_message_get_sender(reply);
    // The sender is kept for on_signal to compare. An update that keeps its id overwrites the
    // earlier handlers, so Cancel runs the newest one.
    if (!message.handlers.empty()) shown_[id] = Shown{owner ? owner : "", message.handlers};
  }
  if (message.replace_pending) {
    // Cleared before the send below, which would otherwise queue the update again.
    pending_in_flight_ = false;
    // A withdrawal and a queued update exclude each other: pending drops the queue when it
    // withdraws, and send clears the flag when it queues.
    if (withdraw_pending_) {
      withdraw_pending_ = false;
      if (pending_id_) close(std::exchange(pending_id_, 0));
    } else if (queued_pending_) {
      send(std::move(*queued_pending_));
      // Moving the message out leaves the optional set, so without this the next reply would send
      // an emptied update.
      queued_pending_.reset();
    }
  }
}

void DownloadNotifier::on_signal(const char* sender, const char* member, GVariant* parameters) {
  std::uint32_t id = 0;
  // Points into `parameters`, and stays null for NotificationClosed, which tells the two signals
  // apart below.
  const char* key = nullptr;
  if (g_strcmp0(member, "ActionInvoked") == 0 && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)")))
    g_variant_get(parameters, "(u&s)", &id, &key);
  else if (g_strcmp0(member, "NotificationClosed") == 0 && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)")))
    g_variant_get(parameters, "(uu)", &id, nullptr);
  else
    return;
  auto it = shown_.find(id);
  // Acts just on signals from the connection that answered Notify for this id; with no known owner
  // none are accepted.
  if (it == shown_.end() || it->second.owner.empty() || it->second.owner != (sender ? sender : "")) return;
  if (!key) {
    // The next update must open a new notification instead of replacing a closed one.
    if (id == pending_id_) pending_id_ = 0;
    shown_.erase(it);
    return;
  }
  auto handler = it->second.handlers.find(key);
  if (handler == it->second.handlers.end()) return;
  auto run = handler->second;  // the handler may withdraw this very notification
  run();
}

void DownloadNotifier::close(std::uint32_t id) {
  // Forgotten even when the service cannot be asked, so a late action signal finds no handler.
  shown_.erase(id);
  if (!bus_ || service_unanswering_) return;
  // Counted like a notification: a process about to exit must not leave a
  // "still coming" notice with a dead Cancel button behind.
  struct Pending {
    DownloadNotifier* self;
    std::uint64_t call;
  };
  g_dbus_connection_call(
      bus_.get(), kService, kPath, kInterface, "CloseNotification", g_variant_new("(u)", id), nullptr,
      G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, cancellable_.get(),
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
        GErrorSlot error;
        GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
        if (cancelled(error)) return;
        if (pending->self->end_call(pending->call)) pending->self->settle_one();
      },
      new Pending{this, begin_call(std::nullopt)});
}

// Asks the file manager to show the file in its folder and, if that fails, opens the folder with
// its default application. A path with no file URI, such as a relative one, is ignored.
void DownloadNotifier::show_folder(const std::string& path) {
  GErrorSlot not_a_uri;
  GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, not_a_uri.out()));
  if (!bus_ || !uri) return;
  const gchar* uris[] = {uri.get(), nullptr};
  // Holds the folder and no pointer to the notifier, and the call takes no cancellable, so the
  // fallback still works after the notifier is destroyed.
  struct Request {
    std::string folder;
  };
  g_dbus_connection_call(
      bus_.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
      "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Request> request(static_cast<Request*>(data));
        GErrorSlot error;
        if (GVariantPtr reply{g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out())})
          return;
        g_message("no file manager to show the download (%s); opening its folder",
                  error.message_or("no reply").c_str());
        // Without a file manager service, the folder's default handler.
        if (!g_app_info_launch_default_for_uri(request->folder.c_str(), nullptr, error.out()))
          g_message("cannot open the download folder %s: %s", request->folder.c_str(),
                    error.message_or("unknown error").c_str());
      },
      new Request{folder_uri(path)});
}

void DownloadNotifier::settle_one() {
  if (in_flight_ > 0) return;
  // Moved out first, because a waiter may call when_delivered again and change the list during the
  // loop.
  auto waiters = std::move(delivered_waiters_);
  delivered_waiters_.clear();
  for (auto& waiter : waiters) waiter();
}

// With nothing under way `done` runs at once, inside this call; otherwise it runs once, from
// settle_one.
void DownloadNotifier::when_delivered(std::function<void()> done) {
  if (in_flight_ <= 0) {
    done();
    return;
  }
  delivered_waiters_.push_back(std::move(done));
}

}  // namespace orvalis
