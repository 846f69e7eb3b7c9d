// The shell's own work per bridge call, without the engine: transport A's
// parse, admission, body, dispatch and HTTP reply; transport B's message
// handling up to the evaluated reply script. Compare with the round trips
// of bench/run.sh to see how much of a call is ours.
#include <benchmark/benchmark.h>
#include <glib.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "bridge/bridge.hpp"
#include "bridge/bridge_modules.hpp"
#include "bridge/json_input.hpp"
#include "bridge/message_transport.hpp"
#include "bridge/permission_policy.hpp"
#include "bridge/reply_forms.hpp"
#include "bridge/table_module.hpp"
#include "bridge/transport_a.hpp"

namespace orvalis {
namespace {

class NullSink final : public ReplySink {
 public:
  // Delivery writes an HTTP response into the caller's slot, and a null slot skips the conversion.
  // The sink keeps only the pointer, so the slot must outlive the delivery.
  explicit NullSink(HttpResponse* out) : out_(out) {}
  void deliver(BridgeReply reply) override {
    if (out_) *out_ = reply_response(reply);
  }

 private:
  HttpResponse* out_;
};

// Takes the web view's place: it adds up the length of the scripts it is given and runs none of
// them.
class CountingHost final : public ScriptHost {
 public:
  void evaluate(DocumentId, const std::string& script) override { bytes += script.size(); }
  std::size_t bytes = 0;
};

struct Fixture {
  int report[2] = {-1, -1};
  std::unique_ptr<Bridge> bridge;
  // The bridge holds hosts by weak pointer, so this member is what keeps the host alive. Without
  // it the scripts would be lost and the byte count stay 0.
  std::shared_ptr<CountingHost> host = std::make_shared<CountingHost>();
  DocumentId document = 0;

  Fixture() {
    // Owning the default main context makes the bridge take this thread for its main thread, so
    // evaluate_in calls the host directly instead of posting the script.
    g_main_context_acquire(nullptr);
    if (pipe(report) != 0) std::abort();
    bridge = std::make_unique<Bridge>("0123456789abcdefghij", *build_permission_policy(), report[1]);
    TableModule::Table app;
    app["version"] = [](Invocation& call) { call.reply.ok("2.3.1"); };
    // Shell modules must be registered in module-table order. The results are discarded here, so
    // one out of place would simply be absent and calls to it answered with "not found".
    for (const char* name : {"path"})
      (void)bridge->register_module(std::make_unique<TableModule>(name, TableModule::Table{}));
    (void)bridge->register_module(make_event_module(*bridge));
    (void)bridge->register_module(std::make_unique<TableModule>("window", TableModule::Table{}));
    (void)bridge->register_module(std::make_unique<TableModule>("webview", TableModule::Table{}));
    (void)bridge->register_module(std::make_unique<TableModule>("app", app));
    (void)bridge->register_module(make_channel_module(*bridge));
    document = bridge->open_document(host, {"main", "main", "shell://localhost/error.html"});
  }
  ~Fixture() {
    bridge.reset();
    close(report[0]);
    close(report[1]);
    g_main_context_release(nullptr);
  }
};

void transport_a(benchmark::State& state) {
  Fixture f;
  const HeaderList headers = {{"Origin", "shell://localhost"},      {"Referer", "shell://localhost/error.html"},
                              {"Content-Type", "application/json"}, {"Shell-Callback", "3456789012"},
                              {"Shell-Error", "1234567890"},        {"Shell-Invoke-Key", "0123456789abcdefghij"}};
  for (auto _ : state) {
    // %3A is a colon and %7C a bar, so the path names plugin:app|version, the same command
    // transport_b sends.
    SchemeCall parsed = parse_scheme_call("POST", "/plugin%3Aapp%7Cversion", headers);
    auto& pending = std::get<PendingCall>(parsed);
    // The bridge calls this reader only after the policy has let the call through, so parsing the
    // two-byte body {} is timed inside handle.
    pending.call.read_body = [type = pending.body_type] { return parse_call_body(type, RawBytes{'{', '}'}); };
    HttpResponse response;
    f.bridge->handle(std::move(pending.call), f.document, std::make_unique<NullSink>(&response));
    benchmark::DoNotOptimize(response);
  }
}
BENCHMARK(transport_a);

void transport_b(benchmark::State& state) {
  Fixture f;
  const std::string message =
      R"({"cmd":"plugin:app|version","callback":3456789012,"error":1234567890,"options":{"customProtocolIpcBlocked":true},)"
      R"("payload":{},"__SHELL_INVOKE_KEY__":"0123456789abcdefghij","__SHELL_DOCUMENT_ORIGIN__":"shell://localhost"})";
  for (auto _ : state) {
    handle_script_message(*f.bridge, f.document, message);
    // Delivery of a reply hops through the main loop.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }
  // The byte count grows over the whole run; kAvgIterations divides it by the number of
  // iterations, which gives the script length per call.
  state.counters["script bytes"] =
      benchmark::Counter(static_cast<double>(f.host->bytes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(transport_b);

// The JSON.parse form of a large JSON reply on transport B (10 MiB).
void json_parse_form(benchmark::State& state) {
  // The wrapper {"d":""} takes 8 bytes, so the text is exactly 10 * 1048576 = 10485760 bytes long.
  const std::string json = "{\"d\":\"" + std::string(10 * 1048576 - 8, 'x') + "\"}";
  for (auto _ : state) {
    std::string script = callback_script(7, callback_data(json));
    benchmark::DoNotOptimize(script);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * json.size()));
}
BENCHMARK(json_parse_form)->Unit(benchmark::kMillisecond);

// A 1 MiB JSON call body on transport A ({"d":"uu…"}), parsed.
void json_body(benchmark::State& state) {
  const std::string text = "{\"d\":\"" + std::string(1048576, 'u') + "\"}";
  for (auto _ : state) {
    auto body = parse_call_body(BodyType::kJson, RawBytes(text.begin(), text.end()));
    benchmark::DoNotOptimize(body);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(json_body)->Unit(benchmark::kMillisecond);

// A 1 MiB JSON reply ({"path":"uu…"}, the path module's echo), written.
void json_reply(benchmark::State& state) {
  const nlohmann::json value = {{"path", std::string(1048576, 'u')}};
  for (auto _ : state) {
    std::string text = write_json(value);
    benchmark::DoNotOptimize(text);
  }
  // Counts the 1048576 payload characters only, not the key and punctuation around them.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * 1048576));
}
BENCHMARK(json_reply)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvalis
