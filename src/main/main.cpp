#include "bridge/call_decision.hpp"
#include "bridge/init_script.hpp"
#include "src/bridge_key.hpp"
#include "src/process_guards.hpp"
#include "src/shell.hpp"
#include "src/shell_builder.hpp"
#include "src/shell_context.hpp"
#include "src/startup_failure.hpp"
#ifdef SHELL_E2E_TEST_COMMANDS
#include "tests/e2e/shell_side/e2e_commands.hpp"
#endif
#ifdef SHELL_BENCH_COMMANDS
#include "bench/shell_side/bench_commands.hpp"
#endif

int main(int argc, char** argv) {
  using namespace orvalis;
  install_process_guards();
  guard_inspector_environment();
  set_thread_name_for_reports("main");

  auto key = generate_bridge_key();
  if (!key) startup_failure("unexpected error value: " + key.error().message);

  ShellBuilder builder;
  builder.bridge_key = std::move(*key);
  builder.bridge_init_script = render_init_script(
      bridge_init_template(),
      InitScriptValues{bridge_process_message_fn(), "linux", kChannelFetchCommand, builder.bridge_key});

#ifdef SHELL_E2E_TEST_COMMANDS
  builder.application_commands = make_e2e_commands;
#endif
#ifdef SHELL_BENCH_COMMANDS
  builder.application_commands = make_bench_commands;
#endif

  std::unique_ptr<ShellContext> context = assemble_context_on_thread();
  auto shell = Shell::build(std::move(builder), std::move(context), argc, argv);
  if (!shell) startup_failure(shell.error().message);
  (*shell)->run();
}
