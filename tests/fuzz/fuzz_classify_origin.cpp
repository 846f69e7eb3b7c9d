// Page URLs of bridge calls and the decision taken for them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "bridge/call_decision.hpp"
#include "bridge/permission_policy.hpp"
#include "tests/fuzz/fuzz_check.hpp"

using namespace orvalis;
using fuzz::require;

namespace {

// Takes a page URL, a command key and two labels from each input, classifies the URL, then checks
// the decision made for that origin. The policy is built once, on first use, and shared by later
// runs; a failed build stops the run before its value is read. split_command_key gives the
// yardstick for where the key may be routed.
const PermissionPolicy& policy() {
  static const PermissionPolicy instance = [] {
    auto built = build_permission_policy();
    require(built.has_value(), "the compiled-in policy builds");
    return std::move(*built);
  }();
  return instance;
}

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

// Input: page URL, NUL, command key, NUL, window label, NUL, web view label.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string_view fields[4];
  fuzz::split_fields(input, fields);
  const std::string_view url = fields[0], key = fields[1], window_label = fields[2], webview_label = fields[3];

  const CallOrigin origin = classify_origin(url);
  if (const auto* remote = std::get_if<RemoteOrigin>(&origin)) {
    require(remote->url == url, "a remote origin carries the page URL unchanged");
  } else {
    // Only the shell's own schemes are local; a web page never is.
    const std::string start = lower_ascii(url.substr(0, 6));
    require(start.starts_with("shell:") || start.starts_with("ipc:"), "only shell: and ipc: pages are local");
  }

  const CallDecision decision = decide_call(policy(), key, window_label, webview_label, origin);

  const CommandKey parts = split_command_key(key);
  if (const auto* refused = std::get_if<Refuse>(&decision)) {
    require(refused->message == "Command " + std::string(key) + " not allowed by ACL", "the refusal text");
  } else if (const auto* module = std::get_if<ModuleDispatch>(&decision)) {
    require(parts.is_module_command, "only module keys reach a module");
    require(module->module_name == parts.module_name && module->command_name == parts.command_name,
            "the module and command come from the key");
  } else {
    require(!parts.is_module_command, "module keys never reach the application's handler");
  }

  if (!is_local(origin)) {
    if (key == kChannelFetchCommand) {
      // The whole decision is compared, so the entry list must be empty too.
      require(decision == CallDecision{ModuleDispatch{"__SHELL_CHANNEL__", "fetch", {}}},
              "a remote page may fetch channel data, and nothing more");
    } else {
      // This rests on the compiled-in policy: a remote grant added there that matched an input
      // would yield a dispatch and stop the run here.
      require(std::holds_alternative<Refuse>(decision), "a remote page gets no dispatch");
    }
  }
  return 0;
}
