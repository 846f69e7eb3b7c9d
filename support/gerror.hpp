#pragma once

#include "support/error.hpp"
#include "support/glib_ptr.hpp"

namespace orvalis {

// Takes ownership of a GError filled in by a GLib call and turns it into an Error.
inline Error take_error(GError* error) {
  GErrorPtr owned(error);
  return Error{owned && owned->message ? owned->message : "unknown error"};
}

}  // namespace orvalis
