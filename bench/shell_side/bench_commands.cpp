/*
 * Builds the module that answers the benchmark's commands. The sized ones read n from the call's
 * JSON payload and make filler of that length, which goes back as the reply or, for the channel
 * command, over a page channel ahead of a null reply.
 */
#include "bench/shell_side/bench_commands.hpp"

#include <string>

#include "bridge/table_module.hpp"

namespace orvalis {

namespace {

// A raw or non-object payload, or an object without n, counts as 0. An n that is not a number
// throws, which the bridge turns into an error reply.
std::size_t requested_size(const Invocation& call) {
  const auto* payload = std::get_if<nlohmann::json>(&call.payload);
  if (!payload || !payload->is_object()) return 0;
  return payload->value("n", std::size_t{0});
}

// {"d":"xx…"}: n bytes of JSON text in all.
std::string json_of_size(std::size_t n) { return "{\"d\":\"" + std::string(n > 8 ? n - 8 : 0, 'x') + "\"}"; }

}  // namespace

std::unique_ptr<Module> make_bench_commands(Bridge& bridge) {
  TableModule::Table table;
  table["bench_sink"] = [](Invocation& call) { call.reply.ok(nullptr); };
  table["bench_bytes"] = [](Invocation& call) { call.reply.ok_raw(RawBytes(requested_size(call), 'b')); };
  table["bench_json"] = [](Invocation& call) { call.reply.settle(OkJson{json_of_size(requested_size(call))}); };
  table["bench_channel"] = [&bridge](Invocation& call) {
    const auto* payload = std::get_if<nlohmann::json>(&call.payload);
    auto channel = payload ? page_channel_id(payload->value("channel", nlohmann::json())) : std::nullopt;
    if (!channel) return call.reply.error("no channel");
    bridge.send_on_channel(call.document, *channel, 0, OkRaw{RawBytes(requested_size(call), 'b')});
    call.reply.ok(nullptr);
  };
  return std::make_unique<TableModule>("application", std::move(table));
}

}  // namespace orvalis
