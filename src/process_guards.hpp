#pragma once

namespace orvalis {

// Before anything else: reopen closed descriptors 0-2 on /dev/null (so no
// later open() lands on them), make pipes on 1 and 2 non-blocking for this
// process (a full pipe loses lines instead of stopping the window), mark every descriptor above 2 that the
// launcher left open close-on-exec (so none reaches the engine's processes),
// ignore SIGPIPE, and install a stack-overflow guard for SIGSEGV/SIGBUS on an
// alternate signal stack.
void install_process_guards();

// The engine opens an unauthenticated loopback inspector port when
// WEBKIT_INSPECTOR_SERVER or WEBKIT_INSPECTOR_HTTP_SERVER is set. Both are
// removed unless automation is allowed (SHELL_WEBVIEW_AUTOMATION exactly
// "true"); when it is, a notice on stderr says that any local process can
// drive the window. Runs before any thread or toolkit exists.
void guard_inspector_environment();

}  // namespace orvalis
