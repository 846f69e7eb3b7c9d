#pragma once

#include <glib.h>

#include <memory>
#include <string>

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

struct GBytesDeleter {
  void operator()(GBytes* b) const { g_bytes_unref(b); }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesDeleter>;

struct GVariantDeleter {
  void operator()(GVariant* v) const { g_variant_unref(v); }
};
using GVariantPtr = std::unique_ptr<GVariant, GVariantDeleter>;

inline std::string take_string(char* s) {
  GCharPtr owned(s);
  return owned ? std::string(owned.get()) : std::string();
}

}  // namespace orvalis
