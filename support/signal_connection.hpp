#pragma once

#include <glib-object.h>

#include <memory>
#include <utility>

namespace orvalis {

// A signal handler connection that disconnects when it dies. Move-only.
class SignalConnection {
 public:
  SignalConnection() = default;
  SignalConnection(gpointer instance, gulong id) : instance_(instance), id_(id) {
    if (instance_) g_object_add_weak_pointer(G_OBJECT(instance_), &instance_);
  }
  SignalConnection(SignalConnection&& other) noexcept { *this = std::move(other); }
  SignalConnection& operator=(SignalConnection&& other) noexcept {
    if (this != &other) {
      disconnect();
      instance_ = other.instance_;
      id_ = std::exchange(other.id_, 0);
      if (instance_) {
        g_object_remove_weak_pointer(G_OBJECT(instance_), &other.instance_);
        g_object_add_weak_pointer(G_OBJECT(instance_), &instance_);
      }
      other.instance_ = nullptr;
    }
    return *this;
  }
  SignalConnection(const SignalConnection&) = delete;
  SignalConnection& operator=(const SignalConnection&) = delete;
  ~SignalConnection() { disconnect(); }

  void disconnect() {
    if (instance_) {
      if (id_ != 0 && g_signal_handler_is_connected(instance_, id_)) g_signal_handler_disconnect(instance_, id_);
      g_object_remove_weak_pointer(G_OBJECT(instance_), &instance_);
    }
    instance_ = nullptr;
    id_ = 0;
  }

 private:
  gpointer instance_ = nullptr;
  gulong id_ = 0;
};

namespace detail {
template <typename F>
struct Thunk;

template <typename R, typename... Args>
struct Thunk<R(Args...)> {
  template <typename F>
  static R call(Args... args, gpointer data) {
    return (*static_cast<F*>(data))(args...);
  }
};
}  // namespace detail

namespace detail {
template <typename Signature, typename F>
gulong connect_callable(gpointer instance, const char* signal, F&& handler, GConnectFlags flags) {
  using Fn = std::decay_t<F>;
  auto* heap = new Fn(std::forward<F>(handler));
  return g_signal_connect_data(
      instance, signal, G_CALLBACK((&Thunk<Signature>::template call<Fn>)), heap,
      [](gpointer data, GClosure*) { delete static_cast<Fn*>(data); }, flags);
}
}  // namespace detail

// Connects a callable to a signal. `Signature` is the handler's C signature
// without the trailing user-data pointer, e.g. gboolean(GtkWidget*, GdkEvent*).
template <typename Signature, typename F>
SignalConnection connect(gpointer instance, const char* signal, F&& handler,
                         GConnectFlags flags = GConnectFlags(0)) {
  return SignalConnection(instance,
                          detail::connect_callable<Signature>(instance, signal, std::forward<F>(handler), flags));
}

// Connects a callable for the whole life of `instance`: the handler (and
// what it holds) goes when the instance does, never before. For handlers of
// objects that nothing else outlives, such as a menu item's.
template <typename Signature, typename F>
void connect_for_life(gpointer instance, const char* signal, F&& handler, GConnectFlags flags = GConnectFlags(0)) {
  detail::connect_callable<Signature>(instance, signal, std::forward<F>(handler), flags);
}

}  // namespace orvalis
