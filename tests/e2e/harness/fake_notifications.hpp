#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "harness/deadline.hpp"
#include "support/error.hpp"

typedef struct _GVariant GVariant;
typedef struct _GDBusMethodInvocation GDBusMethodInvocation;

namespace orvalis::e2e {

struct FakeNotification {
  std::uint32_t id = 0;
  std::uint32_t replaces_id = 0;
  std::string app_name;
  std::string summary;
  std::string body;
  std::vector<std::string> actions;  // key, label, key, label…
  bool closed = false;               // withdrawn by the client
  bool has_action(const std::string& key) const;
};

// The desktop's notification service (org.freedesktop.Notifications) and,
// when asked, its file manager (org.freedesktop.FileManager1), played by the
// test process on the private session bus. Like FakePortal, it runs on its
// own thread and private connection.
class FakeNotifications {
 public:
  // How the service takes a Notify call (the other calls are answered).
  enum class NotifyAnswer {
    shows,       // shows it and answers with its id
    never,       // keeps the call and never answers, like a hung daemon
    by_exiting,  // leaves the bus with the call unanswered, like a daemon that crashes
  };
  struct Options {
    bool file_manager = true;
    NotifyAnswer notify = NotifyAnswer::shows;
  };
  static Result<std::unique_ptr<FakeNotifications>> start(Options options);
  ~FakeNotifications();
  FakeNotifications(const FakeNotifications&) = delete;
  FakeNotifications& operator=(const FakeNotifications&) = delete;

  // Every notification as last shown (a replacement updates its entry), or
  // as asked for when the service does not answer Notify.
  std::vector<FakeNotification> notifications() const;
  // The URI lists of every ShowItems call.
  std::vector<std::vector<std::string>> shown_items() const;

  // The user clicks an action: ActionInvoked from the service.
  Result<void> invoke_action(std::uint32_t id, const std::string& key);
  // The same signal sent by another connection, broadcast and addressed to
  // every other peer. Returns once the bus has routed all of it.
  Result<void> invoke_action_as_impostor(std::uint32_t id, const std::string& key);

 private:
  struct Bus;
  FakeNotifications() = default;
  void on_call(const char* interface, const char* method, GVariant* parameters, GDBusMethodInvocation* invocation);

  Options options_;
  std::unique_ptr<Bus> bus_;
  mutable std::mutex mutex_;
  std::vector<FakeNotification> notifications_;
  std::vector<std::vector<std::string>> shown_items_;
  std::uint32_t next_id_ = 1;
  std::vector<GDBusMethodInvocation*> unanswered_;
};

}  // namespace orvalis::e2e
