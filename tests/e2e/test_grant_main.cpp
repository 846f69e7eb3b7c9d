// The stand-in shell with a test-only grant on top of the compiled-in one:
// the window module's close, destroy and start_dragging for the local pages
// of window "main". Built for the end-to-end tests only; never installed.
//
// Its test-only application commands can read the window back (the find
// bar, the focus, the zoom level).
//
// With --e2e-zoom-hotkeys (its own flag, taken out before the toolkit sees
// the command line) the main window's definition also turns zoom hotkeys on,
// and the grant adds the webview module's set_webview_zoom.
#include <algorithm>
#include <string_view>

#include "bridge/permission_policy.hpp"
#include "src/process_guards.hpp"
#include "src/shell.hpp"
#include "src/shell_builder.hpp"
#include "src/shell_context.hpp"
#include "src/startup_failure.hpp"
#include "tests/e2e/shell_side/e2e_commands.hpp"

namespace {

constexpr std::string_view kZoomFlag = "--e2e-zoom-hotkeys";

// Removes the flag from argv; whether it was there.
bool take_flag(int& argc, char** argv, std::string_view flag) {
  char** end = std::remove_if(argv + 1, argv + argc, [flag](const char* arg) { return arg == flag; });
  const bool found = end != argv + argc;
  argc = static_cast<int>(end - argv);
  argv[argc] = nullptr;
  return found;
}

void add_test_grant(orvalis::ShellContext& context, bool zoom) {
  using namespace orvalis;
  std::vector<std::string> permissions{"core:window:allow-close", "core:window:allow-destroy",
                                       "core:window:allow-start-dragging"};
  if (zoom) {
    permissions.push_back("core:webview:allow-set-webview-zoom");
    for (WindowDefinition& def : context.config.app.windows)
      if (def.label == "main") def.zoom_hotkeys_enabled = true;
  }
  PermissionGrant test_grant{LocalContext{}, {"main"}, {}, std::move(permissions)};
  auto policy = expand_grants(context.permissions.manifests, {application_grant(), std::move(test_grant)});
  if (!policy) startup_failure("test grant: " + policy.error().message);
  context.permissions = std::move(*policy);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace orvalis;
  install_process_guards();
  guard_inspector_environment();
  set_thread_name_for_reports("main");
  const bool zoom = take_flag(argc, argv, kZoomFlag);

  ShellBuilder builder = make_shell_builder();
  // The shell exists only once built; the window readers ask for it when called.
  Shell* running = nullptr;
  builder.application_commands = [&running, key = builder.bridge_key](Bridge& bridge) {
    return make_e2e_commands(bridge, key, [&running]() -> WindowHost* { return running; });
  };

  std::unique_ptr<ShellContext> context = assemble_context_on_thread();
  add_test_grant(*context, zoom);
  auto shell = Shell::build(std::move(builder), std::move(context), argc, argv);
  if (!shell) startup_failure(shell.error().message);
  running = shell->get();
  (*shell)->run();
}
