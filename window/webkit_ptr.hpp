/*
 * Lets GRefPtr hold two WebKit types that are not GObjects, by pairing each with its own ref and
 * unref functions, since g_object_ref and g_object_unref do not apply to them.
 */
#pragma once

#include <webkit2/webkit2.h>

#include "support/glib_ptr.hpp"

namespace orvalis {

// The engine's reference-counted boxed types, held like GLib's own.
template <>
struct GRefTraits<WebKitUserScript>
    : detail::PlainRefTraits<WebKitUserScript, webkit_user_script_ref, webkit_user_script_unref> {};
template <>
struct GRefTraits<WebKitApplicationInfo>
    : detail::PlainRefTraits<WebKitApplicationInfo, webkit_application_info_ref, webkit_application_info_unref> {};

using WebKitUserScriptPtr = GRefPtr<WebKitUserScript>;
using WebKitApplicationInfoPtr = GRefPtr<WebKitApplicationInfo>;

}  // namespace orvalis
