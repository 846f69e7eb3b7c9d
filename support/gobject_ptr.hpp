#pragma once

#include <glib-object.h>

#include <utility>

namespace orvalis {

// Owning pointer to a GObject. `adopt` takes over a transfer-full reference;
// `ref` adds a reference to a transfer-none pointer (sinking a floating one, so
// widgets and other initially-unowned objects are held the same way).
template <typename T>
class GObjectPtr {
 public:
  GObjectPtr() = default;
  GObjectPtr(const GObjectPtr& other) : ptr_(other.ptr_) {
    if (ptr_) g_object_ref(ptr_);
  }
  GObjectPtr(GObjectPtr&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
  GObjectPtr& operator=(GObjectPtr other) noexcept {
    std::swap(ptr_, other.ptr_);
    return *this;
  }
  ~GObjectPtr() { reset(); }

  static GObjectPtr adopt(T* ptr) {
    GObjectPtr result;
    result.ptr_ = ptr;
    return result;
  }
  static GObjectPtr ref(T* ptr) {
    GObjectPtr result;
    if (ptr) result.ptr_ = static_cast<T*>(g_object_ref_sink(ptr));
    return result;
  }

  void reset() {
    if (ptr_) g_object_unref(std::exchange(ptr_, nullptr));
  }
  T* get() const { return ptr_; }
  T* operator->() const { return ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }

 private:
  T* ptr_ = nullptr;
};

template <typename T>
GObjectPtr<T> adopt(T* ptr) {
  return GObjectPtr<T>::adopt(ptr);
}

template <typename T>
GObjectPtr<T> ref(T* ptr) {
  return GObjectPtr<T>::ref(ptr);
}

}  // namespace orvalis
