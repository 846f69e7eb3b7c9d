#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/gobject_ptr.hpp"

namespace orvalis {

// Download news as desktop notifications (org.freedesktop.Notifications on
// the session bus; the shell has no application id, so GNotification cannot
// be used). Without a bus or a notification service each message becomes a
// line of the log instead, and so does one that the service does not answer
// within a few seconds or leaves unanswered as it goes from the bus. Actions
// are believed only from the connection that created the notification, at
// the service's own path.
class DownloadNotifier {
 public:
  DownloadNotifier(std::string app_name, std::string icon_name);
  ~DownloadNotifier();
  DownloadNotifier(const DownloadNotifier&) = delete;
  DownloadNotifier& operator=(const DownloadNotifier&) = delete;

  // A file saved at `path`. With `offer_folder` the notification opens the
  // folder that holds it (through the desktop's file manager, else the
  // folder's default handler).
  void saved(const std::string& path, bool offer_folder);
  void failed(const std::string& name, const std::string& reason);
  // The downloads still coming while no window is left, with a Cancel
  // action; an empty list withdraws it.
  void pending(const std::vector<std::string>& names, std::function<void()> on_cancel);

  // Runs `done` once every notification sent so far has been answered (or
  // given up on), so that a process about to exit does not drop one.
  void when_delivered(std::function<void()> done);

 private:
  struct Message {
    std::string summary;
    std::string body;
    std::vector<std::pair<std::string, std::string>> actions;  // key, label
    std::map<std::string, std::function<void()>> handlers;
    bool resident = false;
    std::string fallback_line;  // logged when no service shows it
    bool replace_pending = false;
  };
  struct Shown {
    std::string owner;  // the unique bus name that gave the id
    std::map<std::string, std::function<void()>> handlers;
  };

  // A call to the service that the process waits for before it exits:
  // a Notify (with its message) or a CloseNotification.
  struct Call {
    std::optional<Message> message;
  };

  void connect_bus();
  void on_bus(GDBusConnection* bus);
  void on_owner(const char* owner);
  void send(Message message);
  std::uint64_t begin_call(std::optional<Message> message);
  std::optional<Call> end_call(std::uint64_t call);
  void on_reply(Message message, GDBusMessage* reply, const std::string& failure);
  void on_signal(const char* sender, const char* member, GVariant* parameters);
  void close(std::uint32_t id);
  void settle_one();
  void show_folder(const std::string& path);

  std::string app_name_;
  std::string icon_name_;
  GObjectPtr<GCancellable> cancellable_;
  enum class BusState { idle, connecting, ready, absent } bus_state_ = BusState::idle;
  GObjectPtr<GDBusConnection> bus_;
  guint action_subscription_ = 0;
  guint closed_subscription_ = 0;
  guint owner_watch_ = 0;
  std::string owner_;                 // the service's unique name while it has one
  bool service_unanswering_ = false;  // a call timed out; cleared when an owner appears
  bool body_markup_ = true;           // most servers take markup; asked at connection
  std::vector<Message> waiting_for_bus_;
  std::map<std::uint32_t, Shown> shown_;
  std::uint32_t pending_id_ = 0;
  bool pending_in_flight_ = false;
  std::optional<Message> queued_pending_;
  bool withdraw_pending_ = false;
  std::map<std::uint64_t, Call> calls_;
  std::uint64_t next_call_ = 1;
  int in_flight_ = 0;
  std::vector<std::function<void()>> delivered_waiters_;
};

}  // namespace orvalis
