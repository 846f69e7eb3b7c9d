#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace orvalis {

// The values written into the bridge initialisation script template.
struct InitScriptValues {
  std::string_view process_message_fn;  // inserted raw
  std::string_view platform;            // "linux"
  std::string_view channel_fetch_command;
  std::string_view bridge_key;
};

// Writes a value into a script as JSON.parse('<JSON text>') with each
// backslash and single quote escaped, so no value can end the literal early.
std::string script_literal(std::string_view text);

// Replaces each (placeholder, text) pair in order, wherever the placeholder
// occurs; text inserted for one placeholder is never scanned for the next.
std::string render_template(std::string_view script_template,
                            std::span<const std::pair<std::string_view, std::string>> replacements);

// Replaces the template's four placeholders, in this order: @@PROCESS_MESSAGE_FN@@
// (raw), @@PLATFORM@@, @@CHANNEL_FETCH_COMMAND@@ and @@BRIDGE_KEY@@ (quoted
// with script_literal). Each placeholder is replaced wherever it occurs;
// text inserted for one is never scanned for the next.
std::string render_init_script(std::string_view script_template, const InitScriptValues& values);

// The template compiled into the executable (bridge/scripts/init.js).
std::string_view bridge_init_template();
// The message-serialising function inserted raw (bridge/scripts/process_message.js).
std::string_view bridge_process_message_fn();

}  // namespace orvalis
