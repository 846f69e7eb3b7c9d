#pragma once

#include <glib.h>

#include <memory>
#include <string>
#include <utility>

namespace orvalis {

struct GFreeDeleter {
  void operator()(void* p) const { g_free(p); }
};
// A string or buffer allocated by GLib and released with g_free.
using GCharPtr = std::unique_ptr<char, GFreeDeleter>;

struct GErrorDeleter {
  void operator()(GError* e) const { g_error_free(e); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

// How a reference-counted type that is not a GObject is referenced and
// released. Specialised below for the GLib types; a higher layer specialises
// it for its own library's types (for example WebKitApplicationInfo).
template <typename T>
struct GRefTraits;

// Owning pointer to a reference-counted non-GObject value. Construction from
// a raw pointer, or `adopt`, takes over a transfer-full reference; `ref` adds
// a reference to a transfer-none pointer. Copies share the value.
template <typename T>
class GRefPtr {
 public:
  GRefPtr() = default;
  explicit GRefPtr(T* adopted) : ptr_(adopted ? GRefTraits<T>::adopt(adopted) : nullptr) {}
  GRefPtr(const GRefPtr& other) : ptr_(other.ptr_ ? GRefTraits<T>::ref(other.ptr_) : nullptr) {}
  GRefPtr(GRefPtr&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
  GRefPtr& operator=(GRefPtr other) noexcept {
    std::swap(ptr_, other.ptr_);
    return *this;
  }
  ~GRefPtr() { reset(); }

  static GRefPtr adopt(T* ptr) { return GRefPtr(ptr); }
  static GRefPtr ref(T* ptr) {
    GRefPtr result;
    if (ptr) result.ptr_ = GRefTraits<T>::ref(ptr);
    return result;
  }

  void reset() {
    if (ptr_) GRefTraits<T>::unref(std::exchange(ptr_, nullptr));
  }
  T* get() const { return ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }

 private:
  T* ptr_ = nullptr;
};

namespace detail {
// Traits for a type whose reference is taken over as it is.
template <typename T, T* (*Ref)(T*), void (*Unref)(T*)>
struct PlainRefTraits {
  static T* adopt(T* p) { return p; }
  static T* ref(T* p) { return Ref(p); }
  static void unref(T* p) { Unref(p); }
};
}  // namespace detail

template <>
struct GRefTraits<GBytes> : detail::PlainRefTraits<GBytes, g_bytes_ref, g_bytes_unref> {};
template <>
struct GRefTraits<GUri> : detail::PlainRefTraits<GUri, g_uri_ref, g_uri_unref> {};
template <>
struct GRefTraits<GMainLoop> : detail::PlainRefTraits<GMainLoop, g_main_loop_ref, g_main_loop_unref> {};
template <>
struct GRefTraits<GMainContext> : detail::PlainRefTraits<GMainContext, g_main_context_ref, g_main_context_unref> {};
template <>
struct GRefTraits<GKeyFile> : detail::PlainRefTraits<GKeyFile, g_key_file_ref, g_key_file_unref> {};
template <>
struct GRefTraits<GHashTable> : detail::PlainRefTraits<GHashTable, g_hash_table_ref, g_hash_table_unref> {};
template <>
struct GRefTraits<GSource> : detail::PlainRefTraits<GSource, g_source_ref, g_source_unref> {};
template <>
struct GRefTraits<GPtrArray> : detail::PlainRefTraits<GPtrArray, g_ptr_array_ref, g_ptr_array_unref> {};
template <>
struct GRefTraits<GByteArray> : detail::PlainRefTraits<GByteArray, g_byte_array_ref, g_byte_array_unref> {};

// A GVariant may come floating (from g_variant_new…): adopting takes the
// floating reference over, and a transfer-none one is sunk like a widget.
template <>
struct GRefTraits<GVariant> {
  static GVariant* adopt(GVariant* p) { return g_variant_take_ref(p); }
  static GVariant* ref(GVariant* p) { return g_variant_ref_sink(p); }
  static void unref(GVariant* p) { g_variant_unref(p); }
};

using GBytesPtr = GRefPtr<GBytes>;
using GUriPtr = GRefPtr<GUri>;
using GMainLoopPtr = GRefPtr<GMainLoop>;
using GMainContextPtr = GRefPtr<GMainContext>;
using GKeyFilePtr = GRefPtr<GKeyFile>;
using GVariantPtr = GRefPtr<GVariant>;

inline std::string take_string(char* s) {
  GCharPtr owned(s);
  return owned ? std::string(owned.get()) : std::string();
}

}  // namespace orvalis
