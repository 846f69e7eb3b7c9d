#pragma once

#include <glib.h>

#include <string>
#include <string_view>
#include <utility>

#include "support/error.hpp"
#include "support/glib_ptr.hpp"

namespace orvalis {

// Takes ownership of a GError filled in by a GLib call and turns it into an
// Error; `context`, when given, goes in front as "<context>: <message>".
inline Error take_error(GError* error, std::string_view context = {}) {
  GErrorPtr owned(error);
  std::string message(context);
  if (!message.empty()) message += ": ";
  message += owned && owned->message ? owned->message : "unknown error";
  return Error{std::move(message)};
}

// The GError** of one GLib call: pass `slot.out()`, then `slot.take()` turns
// a reported error into an Error. An error that is not taken is freed, so a
// call whose failure is expected (and handled by its return value) still
// never gets nullptr for its GError**.
class GErrorSlot {
 public:
  GErrorSlot() = default;
  GErrorSlot(const GErrorSlot&) = delete;
  GErrorSlot& operator=(const GErrorSlot&) = delete;
  ~GErrorSlot() { g_clear_error(&error_); }

  GError** out() {
    g_clear_error(&error_);
    return &error_;
  }
  explicit operator bool() const { return error_ != nullptr; }
  const GError* get() const { return error_; }
  // The reported error's message, or `otherwise` when none was reported.
  std::string message_or(std::string_view otherwise) const {
    return std::string(error_ && error_->message ? std::string_view(error_->message) : otherwise);
  }
  Error take(std::string_view context = {}) { return take_error(std::exchange(error_, nullptr), context); }

 private:
  GError* error_ = nullptr;
};

}  // namespace orvalis
