/*
 * Makes the bridge key and renders the initialisation script around it, ending the process if no
 * key can be made.
 */
#include "src/shell_builder.hpp"

#include "bridge/command_catalog.hpp"
#include "bridge/init_script.hpp"
#include "src/bridge_key.hpp"
#include "src/startup_failure.hpp"

namespace orvalis {

ShellBuilder make_shell_builder() {
  auto key = generate_bridge_key();
  if (!key) startup_failure("unexpected error value: " + key.error().message);
  ShellBuilder builder;
  builder.bridge_key = std::move(*key);
  // The script takes the key from the builder, so the key is stored first.
  builder.bridge_init_script = render_init_script(
      bridge_init_template(),
      InitScriptValues{bridge_process_message_fn(), "linux", kChannelFetchCommand, builder.bridge_key});
  return builder;
}

}  // namespace orvalis
