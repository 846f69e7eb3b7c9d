#pragma once

#include <filesystem>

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

// Whether a folder of DRM devices holds a render node (renderD*): unknown
// when the folder exists but cannot be listed.
enum class RenderNodes { present, absent, unknown };
RenderNodes find_render_nodes(const std::filesystem::path& devices);

// Without a render node the engine's DMA-BUF renderer probes for one and then
// draws more slowly than its shared-memory path: WEBKIT_DISABLE_DMABUF_RENDERER=1
// is set when `devices` has none, unless the variable is set already (to
// anything, empty included) or automation is allowed (SHELL_WEBVIEW_AUTOMATION
// exactly "true"). Returns whether it set it. Runs before any thread or
// toolkit exists, so the engine's processes inherit the choice.
bool disable_dmabuf_renderer_without_render_node(const std::filesystem::path& devices = "/dev/dri");

}  // namespace orvalis
