/*
 * Starts the program: process-wide preparations, then the builder, then the context, and last the
 * shell, which takes both over and runs.
 */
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
  disable_dmabuf_renderer_without_render_node();
  set_thread_name_for_reports("main");

  ShellBuilder builder = make_shell_builder();
#ifdef SHELL_E2E_TEST_COMMANDS
  // Copies the key, as builder is moved into Shell::build later.
  builder.application_commands = [key = builder.bridge_key](Bridge& bridge) {
    return make_e2e_commands(bridge, key);
  };
#endif
#ifdef SHELL_BENCH_COMMANDS
  // Replaces the commands set above when both macros are defined.
  builder.application_commands = [](Bridge& bridge) { return make_bench_commands(bridge); };
#endif

  std::unique_ptr<ShellContext> context = assemble_context_on_thread();
  auto shell = Shell::build(std::move(builder), std::move(context), argc, argv);
  // There is no shell to run after a failure, so startup_failure must not return.
  if (!shell) startup_failure(shell.error().message);
  (*shell)->run();
}
