/*
 * Fills a command table, checks its names against the catalog, and wraps handlers so that failures
 * become replies. A wrapped handler takes the payload as arguments, runs the command, then sends
 * its value or error. Names are recorded at construction and checked only when init runs.
 */
#include "modules/core_module.hpp"

#include <algorithm>
#include <exception>

#include "bridge/command_catalog.hpp"

namespace orvalis {

namespace {

bool in_catalog(std::string_view module, std::string_view command) {
  for (const ModuleCommands& entry : command_catalog()) {
    if (entry.name != module) continue;
    return std::ranges::find(entry.granted, command) != entry.granted.end() ||
           std::ranges::find(entry.others, command) != entry.others.end();
  }
  return false;
}

void settle_error(Invocation& call, std::string message) {
  // An error that arrives when the reply tests false is dropped.
  if (call.reply) call.reply.error(std::move(message));
}

}  // namespace

// The base starts with an empty table so that each name can be recorded as its handler is moved
// in.
CoreModule::CoreModule(std::string name, Table table) : TableModule(std::move(name), {}) {
  for (auto& [command, handler] : table) {
    commands_.push_back(command);
    add(command, std::move(handler));
  }
}

Result<void> CoreModule::init() {
  for (const std::string& command : commands_)
    if (!in_catalog(name(), command))
      return fail("command `" + command + "` is not in the vocabulary of module `" + std::string(name()) + "`");
  return {};
}

TableModule::Handler json_command(JsonCommand command) {
  return [command = std::move(command)](Invocation& call) {
    try {
      // The payload is moved from here on, so a command must read its arguments and not
      // call.payload.
      auto args = Arguments::from(std::move(call.payload));
      if (!args) return settle_error(call, args.error().message);
      auto value = command(*args, call);
      if (!value) return settle_error(call, value.error().message);
      call.reply.ok(*value);
    } catch (const std::exception& e) {
      settle_error(call, std::string("command failed: ") + e.what());
    }
  };
}

TableModule::Handler reply_command(ReplyCommand command) {
  return [command = std::move(command)](Invocation& call) {
    try {
      auto args = Arguments::from(std::move(call.payload));
      if (!args) return settle_error(call, args.error().message);
      // Success sends nothing here; the command has settled the reply or will do so later.
      if (auto done = command(*args, call); !done) settle_error(call, done.error().message);
    } catch (const std::exception& e) {
      settle_error(call, std::string("command failed: ") + e.what());
    }
  };
}

}  // namespace orvalis
