#pragma once

#include <glib.h>

#include <chrono>
#include <functional>

namespace orvalis {

// One pending timeout on the default main context that runs `task` once;
// destroying or re-arming it removes the pending one. Move-less: the owner
// keeps it in place. A zero delay at an idle priority is a cancellable
// "later", after the events already queued.
class TimeoutSource {
 public:
  TimeoutSource() = default;
  TimeoutSource(const TimeoutSource&) = delete;
  TimeoutSource& operator=(const TimeoutSource&) = delete;
  ~TimeoutSource() { cancel(); }

  void arm(std::chrono::milliseconds delay, std::function<void()> task, int priority = G_PRIORITY_DEFAULT) {
    cancel();
    task_ = std::move(task);
    id_ = g_timeout_add_full(priority, static_cast<guint>(delay.count()), &TimeoutSource::fire, this, nullptr);
  }
  void cancel() {
    if (id_) g_source_remove(id_);
    id_ = 0;
    task_ = nullptr;
  }
  bool armed() const { return id_ != 0; }

 private:
  static gboolean fire(gpointer data) {
    auto* self = static_cast<TimeoutSource*>(data);
    self->id_ = 0;
    auto task = std::move(self->task_);
    self->task_ = nullptr;
    if (task) task();  // may re-arm or destroy the owner: nothing of `self` is used after
    return G_SOURCE_REMOVE;
  }

  guint id_ = 0;
  std::function<void()> task_;
};

}  // namespace orvalis
