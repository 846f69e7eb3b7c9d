#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <vector>

#include "bridge/table_module.hpp"
#include "modules/arguments.hpp"
#include "support/error.hpp"

namespace orvalis {

// A command module of the shell: a table from command name to handler whose
// names must all belong to the module's vocabulary in the command catalog
// (checked by init, so a misspelt command cannot hide behind "not found").
class CoreModule : public TableModule {
 public:
  CoreModule(std::string name, Table table);
  Result<void> init() override;
  const std::vector<std::string>& commands() const { return commands_; }

 private:
  std::vector<std::string> commands_;
};

// A handler that reads its arguments and answers with a JSON value or an
// error text. The call's payload is moved into the arguments. Bad arguments, and anything the handler throws,
// become an error reply: nothing a page sends ends the shell.
using JsonCommand = std::function<Result<nlohmann::json>(const Arguments& args, Invocation& call)>;
TableModule::Handler json_command(JsonCommand command);

// The same for a handler that settles the reply itself (raw replies, replies
// that come later); it returns an error only when it has not settled.
using ReplyCommand = std::function<Result<void>(const Arguments& args, Invocation& call)>;
TableModule::Handler reply_command(ReplyCommand command);

}  // namespace orvalis
