// The stand-in shell with a test-only grant on top of the compiled-in one:
// the window module's close, destroy and start_dragging for the local pages
// of window "main". Built for the end-to-end tests only; never installed.
#include "bridge/call_decision.hpp"
#include "bridge/init_script.hpp"
#include "bridge/permission_grant.hpp"
#include "src/bridge_key.hpp"
#include "src/process_guards.hpp"
#include "src/shell.hpp"
#include "src/shell_builder.hpp"
#include "src/shell_context.hpp"
#include "src/startup_failure.hpp"

namespace {

void add_test_grant(orvalis::ShellContext& context) {
  using namespace orvalis;
  PermissionGrant test_grant{LocalContext{}, {"main"}, {},
                             {"core:window:allow-close", "core:window:allow-destroy", "core:window:allow-start-dragging"}};
  auto tables = expand_grants(context.permissions.tables().manifests, {application_grant(), std::move(test_grant)});
  if (!tables) startup_failure("test grant: " + tables.error().message);
  context.permissions = PermissionPolicy(std::move(*tables));
}

}  // namespace

int main(int argc, char** argv) {
  using namespace orvalis;
  install_process_guards();
  set_thread_name_for_reports("main");

  auto key = generate_bridge_key();
  if (!key) startup_failure("unexpected error value: " + key.error().message);

  ShellBuilder builder;
  builder.bridge_key = std::move(*key);
  builder.bridge_init_script = render_init_script(
      bridge_init_template(),
      InitScriptValues{bridge_process_message_fn(), "linux", kChannelFetchCommand, builder.bridge_key});

  std::unique_ptr<ShellContext> context = assemble_context_on_thread();
  add_test_grant(*context);
  auto shell = Shell::build(std::move(builder), std::move(context), argc, argv);
  if (!shell) startup_failure(shell.error().message);
  (*shell)->run();
}
