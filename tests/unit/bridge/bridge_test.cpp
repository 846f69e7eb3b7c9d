/*
 * Drives a real Bridge with calls, script messages and a message queue, and checks what comes
 * back. The fixture opens a local and a remote document on one recording host. A call enters
 * through handle() with a recording sink, or as message text whose answer appears as a script on
 * the host. Reports of wrong keys go into a pipe that the tests read. Modules, application
 * commands and documents are set up in that order before each test, and the bridge is destroyed
 * before the pipe is closed.
 */
#include "bridge/bridge.hpp"

#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "bridge/bridge_modules.hpp"
#include "bridge/message_queue.hpp"
#include "bridge/message_transport.hpp"
#include "bridge/table_module.hpp"

namespace orvalis {
namespace {

using nlohmann::json;

// What the sinks were told, kept outside them because handle() takes ownership of its sink.
// Several sinks may share one record, and then the counts add up across calls.
struct Recorded {
  std::vector<BridgeReply> replies;
  std::vector<std::string> rejected;
  int dropped = 0, withheld = 0;
};

class RecordingSink final : public ReplySink {
 public:
  explicit RecordingSink(Recorded& r) : r_(r) {}
  void deliver(BridgeReply reply) override { r_.replies.push_back(std::move(reply)); }
  void reject(std::string text) override { r_.rejected.push_back(std::move(text)); }
  void dropped() override { ++r_.dropped; }
  void withheld() override { ++r_.withheld; }

 private:
  // A reference, so the record must outlive the sink; the tests declare it before calling
  // handle().
  Recorded& r_;
};

// Runs no script. It keeps each one with the document it was meant for, in arrival order, so both
// the addressee and the sequence can be compared.
class RecordingHost final : public ScriptHost {
 public:
  void evaluate(DocumentId document, const std::string& script) override { scripts.emplace_back(document, script); }
  std::vector<std::pair<DocumentId, std::string>> scripts;
};

class BridgeTest : public testing::Test {
 protected:
  void SetUp() override {
    // The test thread owns the default main context until TearDown releases it. Acquiring fails
    // when another thread already owns it, and the test then stops here.
    ASSERT_TRUE(g_main_context_acquire(nullptr));
    // The bridge gets the write end and the tests read the other. A read on the empty pipe waits,
    // because the write end stays open, so tests read only where a report is due.
    ASSERT_EQ(pipe(report_pipe_), 0);
    bridge_ = std::make_unique<Bridge>("the-key", *build_permission_policy(), report_pipe_[1]);
    TableModule::Table app;
    // Echo expects a JSON body: std::get throws if the payload holds raw bytes. The calls made by
    // call() carry an empty object.
    app["echo"] = [](Invocation& call) { call.reply.ok(std::get<json>(call.payload)); };
    TableModule::Table window;
    // The handler writes into the fixture through the captured pointer, so a test can tell whether
    // a command really ran and how many grant entries it was given.
    window["inner_size"] = [this](Invocation& call) {
      ++runs_;
      seen_entries_ = call.entries.size();
      call.reply.ok({{"width", 1}});
    };
    // Registration order matters, since register_module refuses a module that breaks the table
    // order. The path module has an empty table on purpose of the dispatch test: its commands pass
    // the policy and then are not found.
    ASSERT_TRUE(bridge_->register_module(std::make_unique<TableModule>("path", TableModule::Table{})));
    ASSERT_TRUE(bridge_->register_module(make_event_module(*bridge_)));
    ASSERT_TRUE(bridge_->register_module(std::make_unique<TableModule>("window", window)));
    ASSERT_TRUE(bridge_->register_module(make_channel_module(*bridge_)));
    bridge_->set_application_commands(std::make_unique<TableModule>("app", app));
    host_ = std::make_shared<RecordingHost>();
    // The two documents differ only in their address, so a different outcome for the same command
    // comes from the origin and not from the labels.
    document_ = bridge_->open_document(host_, {"main", "main", "shell://localhost/"});
    remote_ = bridge_->open_document(host_, {"main", "main", "https://pagos.example/cobros"});
  }
  void TearDown() override {
    // The bridge goes first: it still holds the pipe's write descriptor, and its window handler
    // points into this fixture.
    bridge_.reset();
    close(report_pipe_[0]);
    close(report_pipe_[1]);
    g_main_context_release(nullptr);
  }

  // Builds a call that passes the key check by default. Success would go to id 1 and failure to id
  // 2, and read_body stays unset, so the body is the empty object given here.
  BridgeCall call(std::string command, std::string url = "shell://localhost", std::string key = "the-key") {
    BridgeCall c;
    c.command = std::move(command);
    c.callback_id = 1;
    c.error_id = 2;
    c.page_url = std::move(url);
    c.body = json::object();
    c.key = std::move(key);
    return c;
  }
  // The document of the page the call names: the local or the remote one.
  DocumentId sender(const BridgeCall& c) const { return c.page_url.starts_with("shell:") ? document_ : remote_; }

  // The reply to one call, or nothing when it is not answered.
  std::optional<BridgeReply> answer(BridgeCall c) {
    Recorded r;
    const DocumentId from = sender(c);
    // The sender is worked out before this line because the call is moved away here.
    const CallOutcome outcome = bridge_->handle(std::move(c), from, std::make_unique<RecordingSink>(r));
    if (outcome != CallOutcome::kAnswered) return std::nullopt;
    // An answered call has exactly one reply. A body that cannot be read also ends as kAnswered
    // but goes through reject(), so tests of that case call handle() themselves.
    EXPECT_EQ(r.replies.size(), 1u);
    return r.replies.empty() ? std::nullopt : std::optional(r.replies[0]);
  }
  // Gives "(no error)" both for a call that was not answered and for a successful one, so a
  // comparison with an expected error text fails in either case. The error value must be a JSON
  // string.
  static std::string error_of(const std::optional<BridgeReply>& reply) {
    auto* e = reply ? std::get_if<ErrorValue>(&*reply) : nullptr;
    return e ? e->value.get<std::string>() : "(no error)";
  }

  int report_pipe_[2] = {-1, -1};
  std::unique_ptr<Bridge> bridge_;
  std::shared_ptr<RecordingHost> host_;
  DocumentId document_ = 0;
  DocumentId remote_ = 0;
  // Starts at a number the test does not expect, so a handler that never ran cannot pass for one
  // that saw a single entry.
  std::size_t seen_entries_ = 99;
  int runs_ = 0;
};

TEST_F(BridgeTest, DispatchTextsInOrder) {
  struct Case {
    std::string command, url, error;
  };
  // The texts show which check stops a call. A local "plugin:tray|new" gets past the policy and
  // fails on the missing plugin, while the remote one stops at the policy. "set_title" is refused
  // by the policy although the window table has no such command either, so the policy speaks
  // before the command lookup. The channel fetch gets as far as its own header check even from the
  // remote page. The upper-case address with port 443 must count as the remote document's origin,
  // or the call would be withheld and give no error text.
  const std::vector<Case> cases = {
      {"x", "shell://localhost", "Command x not found"},
      {"x", "https://pagos.example", "Command x not allowed by ACL"},
      {"x", "", "Command x not allowed by ACL"},  // a message from the remote document
      {"x", "HTTPS://PAGOS.example:443", "Command x not allowed by ACL"},
      {"plugin:tray|new", "shell://localhost", "plugin tray not found"},
      {"plugin:tray|new", "https://pagos.example", "Command plugin:tray|new not allowed by ACL"},
      {"plugin:path|join", "shell://localhost", "Command join not found"},
      {"plugin:window|set_title", "shell://localhost", "Command plugin:window|set_title not allowed by ACL"},
      {"plugin:__SHELL_CHANNEL__|fetch", "https://pagos.example", "missing channel id header"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(error_of(answer(call(c.command, c.url))), c.error) << c.command << " " << c.url;

  auto ok = answer(call("plugin:window|inner_size"));
  ASSERT_TRUE(ok && std::holds_alternative<OkJson>(*ok));
  EXPECT_EQ(seen_entries_, 1u) << "the module receives the grant entries";
  auto echo = answer(call("echo"));
  ASSERT_TRUE(echo && std::holds_alternative<OkJson>(*echo));
}

TEST_F(BridgeTest, AWrongKeyIsDroppedWithOneLineAndNeverReachesThePolicy) {
  Recorded r;
  // The keys cover an empty one, one of equal length with a different last letter, another letter
  // case and a trailing space, so only an exact match may pass.
  for (const char* key : {"", "the-kez", "THE-KEY", "the-key "}) {
    BridgeCall c = call("x", "https://pagos.example", key);
    // The body reader fails the test when called, which proves that the key is checked before the
    // body is read.
    c.read_body = []() -> std::expected<CallBody, std::string> {
      ADD_FAILURE() << "the body of a dropped call is read";
      return CallBody{};
    };
    EXPECT_EQ(bridge_->handle(std::move(c), remote_, std::make_unique<RecordingSink>(r)), CallOutcome::kDropped)
        << key;
  }
  // All four sinks write to the same record, hence four drops and nothing else.
  EXPECT_EQ(r.dropped, 4);
  EXPECT_TRUE(r.replies.empty() && r.rejected.empty() && r.withheld == 0);
  std::string text;
  char buffer[512];
  // One read may return only part of the reports, so this collects until four lines, each with its
  // newline, are in. Asking for more would wait forever.
  while (text.size() < 4 * (std::string(kKeyMismatchLine).size() + 1)) {
    const ssize_t n = read(report_pipe_[0], buffer, sizeof buffer);
    ASSERT_GT(n, 0);
    text.append(buffer, static_cast<std::size_t>(n));
  }
  // The report must reveal neither the expected key nor the one that was offered.
  EXPECT_EQ(text.find("the-key"), std::string::npos);
  EXPECT_EQ(text.find("kez"), std::string::npos);
}

TEST_F(BridgeTest, OnlyLocalCallsBeyondTheChannelFetchReadTheirBody) {
  struct Case {
    std::string command, url;
    bool reads_body;
  };
  // The body is read after the policy and before the module lookup: "plugin:tray|new" reads it
  // although there is no such plugin, while the refused "set_title" does not.
  const std::vector<Case> cases = {
      {"plugin:window|inner_size", "shell://localhost", true},
      {"x", "shell://localhost", true},
      {"plugin:tray|new", "shell://localhost", true},
      {"plugin:__SHELL_CHANNEL__|fetch", "shell://localhost", false},
      {"plugin:__SHELL_CHANNEL__|fetch", "https://pagos.example", false},
      {"plugin:window|set_title", "shell://localhost", false},  // refused
      {"x", "https://pagos.example", false},
  };
  for (const auto& c : cases) {
    int reads = 0;
    BridgeCall with_body = call(c.command, c.url);
    // The counter is a local captured by reference, so the read has to happen, if at all, before
    // handle() returns.
    with_body.read_body = [&reads]() -> std::expected<CallBody, std::string> {
      ++reads;
      return CallBody{json{{"read", true}}};
    };
    Recorded r;
    const DocumentId from = sender(with_body);
    EXPECT_EQ(bridge_->handle(std::move(with_body), from, std::make_unique<RecordingSink>(r)),
              CallOutcome::kAnswered);
    EXPECT_EQ(reads, c.reads_body ? 1 : 0) << c.command << " " << c.url;
    // Whether or not the body was read, the caller gets one reply, even if it is an error.
    EXPECT_EQ(r.replies.size(), 1u) << c.command;
  }

  // A body that cannot be had answers as the transport answers a malformed call, and nothing runs.
  BridgeCall broken = call("plugin:window|inner_size");
  broken.read_body = []() -> std::expected<CallBody, std::string> { return std::unexpected("cut short"); };
  // The first case above already ran inner_size, so the count is cleared before checking that a
  // failed body stops the command.
  runs_ = 0;
  Recorded r;
  EXPECT_EQ(bridge_->handle(std::move(broken), document_, std::make_unique<RecordingSink>(r)),
            CallOutcome::kAnswered);
  // The reader's error text reaches reject() unchanged and no ordinary reply is made.
  EXPECT_EQ(r.rejected, std::vector<std::string>{"cut short"});
  EXPECT_TRUE(r.replies.empty());
  EXPECT_EQ(runs_, 0);
}

// A call runs only for the document it names, and only when it has that
// document's origin: its answer could reach no page otherwise.
TEST_F(BridgeTest, ACallNotFromItsDocumentIsWithheldWithoutRunning) {
  struct Case {
    std::string url;
    bool from_closed;
  };
  // The call's address must have the document's origin, so another port or host is enough to
  // differ, and a blob address does not count as the origin inside it.
  const std::vector<Case> cases = {
      {"https://pagos.example", false},  // another origin than the local document's
      {"shell://localhost:8080", false},
      {"shell://otherhost", false},
      {"blob:shell://localhost/5b1c", false},
      {"shell://localhost", true},  // its document has gone
      {"", true},
  };
  for (const auto& c : cases) {
    DocumentId from = document_;
    if (c.from_closed) {
      // Opening and closing a document gives an id that was valid once, which tests a stale sender
      // rather than an invented number.
      from = bridge_->open_document(host_, {"main", "main", "shell://localhost/"});
      bridge_->close_document(from);
    }
    int reads = 0;
    BridgeCall withheld = call("plugin:window|inner_size", c.url);
    withheld.read_body = [&reads]() -> std::expected<CallBody, std::string> {
      ++reads;
      return CallBody{};
    };
    Recorded r;
    EXPECT_EQ(bridge_->handle(std::move(withheld), from, std::make_unique<RecordingSink>(r)),
              CallOutcome::kWithheld)
        << c.url;
    EXPECT_EQ(r.withheld, 1) << c.url;
    EXPECT_TRUE(r.replies.empty()) << c.url;
    // Withholding comes before the body is read, so a large body costs nothing here.
    EXPECT_EQ(reads, 0) << c.url;
  }
  Recorded none;
  // No open document has id 0, so this stands for a call that arrives before any page has
  // committed.
  EXPECT_EQ(bridge_->handle(call("x", "shell://localhost"), 0, std::make_unique<RecordingSink>(none)),
            CallOutcome::kWithheld)
      << "no document yet";
  EXPECT_EQ(runs_, 0);

  // The same origin written otherwise is the document's own.
  Recorded same;
  // Scheme and host are compared without regard to case. This call runs, which also shows that the
  // earlier zero was not due to a broken command.
  EXPECT_EQ(bridge_->handle(call("plugin:window|inner_size", "SHELL://LOCALHOST"), document_,
                            std::make_unique<RecordingSink>(same)),
            CallOutcome::kAnswered);
  EXPECT_EQ(same.replies.size(), 1u);
  EXPECT_EQ(runs_, 1);
}

// A message names no sender; the origin its bridge script read when the
// document started can only make it remote: a navigating remote page's late
// messages, arriving once the local page has committed, claim their own.
TEST_F(BridgeTest, AMessageIsLocalOnlyWhenItsDocumentAndItsClaimedOriginAreBothLocal) {
  struct Case {
    const char* committed;  // "local" or "remote"
    std::string claim;      // the origin member as written in the message; empty for none
    bool local;
  };
  const std::vector<Case> cases = {
      {"local", R"("shell://localhost")", true},
      {"local", R"("https://pagos.example")", false},
      {"local", "", false},
      {"local", R"("null")", false},
      {"local", "null", false},
      {"local", "5", false},
      {"local", R"(["shell://localhost"])", false},
      {"local", R"("shell://localhost/")", false},
      {"local", R"("shell://localhost:8080")", false},
      {"remote", R"("shell://localhost")", false},
      {"remote", R"("https://pagos.example")", false},
  };
  for (const auto& c : cases) {
    const DocumentId to = std::string_view(c.committed) == "local" ? document_ : remote_;
    std::string message = R"({"cmd":"plugin:window|inner_size","callback":5,"error":6,"payload":{},)"
                          R"("__SHELL_INVOKE_KEY__":"the-key")";
    // An empty claim leaves the member out, which is a different case from the JSON null and from
    // the text "null" above.
    if (!c.claim.empty()) message += R"(,"__SHELL_DOCUMENT_ORIGIN__":)" + c.claim;
    message += "}";
    // Scripts and run count start from zero in each round, so the checks below see this message
    // alone.
    host_->scripts.clear();
    runs_ = 0;
    handle_script_message(*bridge_, to, message);
    ASSERT_EQ(host_->scripts.size(), 1u) << c.committed << " " << c.claim;
    EXPECT_EQ(host_->scripts[0].first, to);
    // The callback number shows the result: 5 is the success id and 6 the error id. A message
    // judged remote is still answered, with the policy's refusal, and not withheld.
    EXPECT_EQ(
        host_->scripts[0].second,
        c.local
            ? R"(window.__SHELL_INTERNALS__.runCallback(5, {"width":1}))"
            : R"(window.__SHELL_INTERNALS__.runCallback(6, "Command plugin:window|inner_size not allowed by ACL"))")
        << c.committed << " " << c.claim;
    EXPECT_EQ(runs_, c.local ? 1 : 0) << c.committed << " " << c.claim;
  }

  // The key is still checked first: a wrong key is dropped whatever origin it claims.
  host_->scripts.clear();
  handle_script_message(*bridge_, document_,
                        R"({"cmd":"echo","callback":5,"error":6,"__SHELL_INVOKE_KEY__":"the-kez",)"
                        R"("__SHELL_DOCUMENT_ORIGIN__":"shell://localhost"})");
  EXPECT_TRUE(host_->scripts.empty());
  char buffer[512];
  const ssize_t n = read(report_pipe_[0], buffer, sizeof buffer);
  ASSERT_GT(n, 0);
  // Searching backwards from position 0 can match only at the start, so a result of 0 means that
  // the text begins with the report line.
  EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(n)).rfind(kKeyMismatchLine, 0), 0u);
}

// SetUp has already registered path and event, so both are refused here, while the new name menu
// is accepted. The name app is refused too: application commands come in through
// set_application_commands instead.
TEST_F(BridgeTest, ModulesMustFollowTheTableOrderAndHaveUniqueNames) {
  EXPECT_FALSE(bridge_->register_module(std::make_unique<TableModule>("event", TableModule::Table{})));
  EXPECT_FALSE(bridge_->register_module(std::make_unique<TableModule>("path", TableModule::Table{})));
  EXPECT_TRUE(bridge_->register_module(std::make_unique<TableModule>("menu", TableModule::Table{})));
  EXPECT_FALSE(bridge_->register_module(std::make_unique<TableModule>("app", TableModule::Table{})));
}

TEST_F(BridgeTest, MessagesAreAnsweredInTheSendingDocumentOnly) {
  // Text that does not parse has no callback id to answer, so the error goes to the page's
  // console.
  handle_script_message(*bridge_, document_, "{");
  ASSERT_EQ(host_->scripts.size(), 1u);
  EXPECT_EQ(host_->scripts[0].second.rfind("console.error(", 0), 0u);

  const std::string message =
      R"({"cmd":"echo","callback":5,"error":6,"payload":{"a":1},"__SHELL_INVOKE_KEY__":"the-key",)"
      R"("__SHELL_DOCUMENT_ORIGIN__":"shell://localhost"})";
  handle_script_message(*bridge_, document_, message);
  ASSERT_EQ(host_->scripts.size(), 2u);
  EXPECT_EQ(host_->scripts[1],
            std::make_pair(document_, std::string("window.__SHELL_INTERNALS__.runCallback(5, {\"a\":1})")));

  // A late reply for a closed document goes nowhere.
  const std::string later =
      R"({"cmd":"plugin:window|inner_size","callback":7,"error":8,"__SHELL_INVOKE_KEY__":"the-key"})";
  // After closing, the id is stale, and the script count must stay at 2: neither a reply nor a
  // console error is evaluated.
  bridge_->close_document(document_);
  handle_script_message(*bridge_, document_, later);
  EXPECT_EQ(host_->scripts.size(), 2u);
}

// A flood of wrong-key messages with huge payloads: each is dropped with its
// report, unless it is malformed, which the console hears first as before;
// the calls after them are answered, in order.
TEST_F(BridgeTest, HugeWrongKeyMessagesAreDroppedAndTheCallsAfterThemAnsweredInOrder) {
  // 32 MiB of text, so each of the four messages is larger than that.
  const std::string big(32u << 20, 'x');
  const std::string payload = R"("payload":{"path":")" + big + R"("})";
  // The key stands after the payload in one message and before it in the next, and both must be
  // dropped silently. The other two are malformed, and that is reported to the console although
  // their keys are wrong as well.
  const std::vector<std::string> flood = {
      R"({"cmd":"echo","callback":1,"error":2,)" + payload + R"(,"__SHELL_INVOKE_KEY__":"k1"})",
      R"({"__SHELL_INVOKE_KEY__":"k2","cmd":"echo","callback":1,"error":2,)" + payload + "}",
      R"({"callback":1,"error":2,)" + payload + R"(,"__SHELL_INVOKE_KEY__":"k3"})",              // no cmd
      R"({"cmd":"echo","callback":1,"error":2,)" + payload + R"(,"__SHELL_INVOKE_KEY__":"k4")",  // unclosed
  };
  for (const auto& message : flood) handle_script_message(*bridge_, document_, message);
  for (std::uint32_t id : {11u, 12u, 13u}) {
    handle_script_message(
        *bridge_, document_,
        R"({"cmd":"echo","callback":)" + std::to_string(id) + R"(,"error":2,"payload":{"n":)" + std::to_string(id) +
            R"(},"__SHELL_INVOKE_KEY__":"the-key","__SHELL_DOCUMENT_ORIGIN__":"shell://localhost"})");
  }
  std::vector<std::string> scripts;
  for (const auto& [document, script] : host_->scripts) {
    EXPECT_EQ(document, document_);
    // Sixty characters keep failure output short and still hold a whole answer: the one for id 11
    // is 52 characters long.
    scripts.push_back(script.substr(0, 60));
  }
  // Two console errors from the malformed messages plus three answers; the two well-formed
  // messages with wrong keys add no script.
  ASSERT_EQ(scripts.size(), 5u);
  EXPECT_EQ(scripts[0], R"(console.error("missing field `cmd`"))");
  EXPECT_EQ(scripts[1].rfind("console.error(\"[json.exception.parse_error", 0), 0u) << scripts[1];
  EXPECT_EQ(scripts[2], R"(window.__SHELL_INTERNALS__.runCallback(11, {"n":11}))");
  EXPECT_EQ(scripts[3], R"(window.__SHELL_INTERNALS__.runCallback(12, {"n":12}))");
  EXPECT_EQ(scripts[4], R"(window.__SHELL_INTERNALS__.runCallback(13, {"n":13}))");
  char buffer[512];
  const ssize_t n = read(report_pipe_[0], buffer, sizeof buffer);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(n)).rfind(kKeyMismatchLine, 0), 0u);
}

// Huge messages are checked off the main thread; whatever comes after one
// waits behind it, so replies and console errors keep the arrival order.
TEST_F(BridgeTest, MessagesBehindAHugeOneKeepTheirOrder) {
  MessageQueue queue(*bridge_);
  // g_bytes_new copies the text, so the strings passed in may be temporaries.
  auto receive = [&](const std::string& text) {
    queue.receive(document_, GBytesPtr(g_bytes_new(text.data(), text.size())));
  };
  auto small = [](int id) {
    return R"({"cmd":"echo","callback":)" + std::to_string(id) + R"(,"error":2,"payload":{"n":)" +
           std::to_string(id) +
           R"(},"__SHELL_INVOKE_KEY__":"the-key","__SHELL_DOCUMENT_ORIGIN__":"shell://localhost"})";
  };
  // Eight times the threshold, so these messages take the off-thread path.
  const std::string big(MessageQueue::kOffThreadMessageBytes * 8, 'x');
  receive(R"({"cmd":"echo","callback":1,"error":2,"payload":")" + big + R"(","__SHELL_INVOKE_KEY__":"k"})");
  receive(small(21));
  receive(R"({"cmd":"echo","callback":1,"error":2,"payload":")" + big + R"(")");  // unclosed
  receive(small(22));
  // Checked before the main context is iterated: message 21 is small and valid, yet it has to wait
  // behind the huge one.
  EXPECT_TRUE(host_->scripts.empty()) << "nothing overtakes the huge message";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Turns the main context without blocking until three scripts are in or a minute has passed. The
  // three are answer 21, the parse error and answer 22; the first huge message has a wrong key and
  // yields only a report.
  while (host_->scripts.size() < 3 && std::chrono::steady_clock::now() < deadline)
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::yield();
  ASSERT_EQ(host_->scripts.size(), 3u);
  EXPECT_EQ(host_->scripts[0].second, R"(window.__SHELL_INTERNALS__.runCallback(21, {"n":21}))");
  EXPECT_EQ(host_->scripts[1].second.rfind("console.error(\"[json.exception.parse_error", 0), 0u);
  EXPECT_EQ(host_->scripts[2].second, R"(window.__SHELL_INTERNALS__.runCallback(22, {"n":22}))");
  char buffer[512];
  const ssize_t n = read(report_pipe_[0], buffer, sizeof buffer);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(n)).rfind(kKeyMismatchLine, 0), 0u);
  // With nothing waiting, a small message is answered at once.
  receive(small(23));
  // The main context is not iterated here, so the answer must have been made inside receive()
  // itself.
  ASSERT_EQ(host_->scripts.size(), 4u);
  EXPECT_EQ(host_->scripts[3].second, R"(window.__SHELL_INTERNALS__.runCallback(23, {"n":23}))");
}

TEST_F(BridgeTest, ListenersBelongToTheirDocumentAndWindow) {
  Recorded r;
  EXPECT_FALSE(bridge_->has_listener("main", "shell://close-requested"));
  bridge_->handle(call("plugin:event|listen"), document_, std::make_unique<RecordingSink>(r));
  // The call above had an empty payload: refused by the module with its own text.
  ASSERT_EQ(r.replies.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<ErrorValue>(r.replies[0]));

  BridgeCall good = call("plugin:event|listen");
  // The handler number 9 comes back in the listen script as handlerId, which the check below looks
  // for.
  good.body = json{{"event", "shell://close-requested"}, {"target", {{"kind", "Any"}}}, {"handler", 9}};
  auto reply = answer(good);
  ASSERT_TRUE(reply && std::holds_alternative<OkJson>(*reply));
  EXPECT_TRUE(bridge_->has_listener("main", "shell://close-requested"));
  EXPECT_FALSE(bridge_->has_listener("other", "shell://close-requested"));
  ASSERT_FALSE(host_->scripts.empty());
  EXPECT_NE(host_->scripts.back().second.find("handlerId: 9"), std::string::npos);

  bridge_->emit("main", "shell://close-requested", nullptr);
  // The match ends at the opening bracket, so the test does not depend on the listener id that
  // follows.
  EXPECT_NE(host_->scripts.back().second.find("fn({event: 'shell://close-requested', payload: null}, ["),
            std::string::npos)
      << host_->scripts.back().second;

  bridge_->close_document(document_);
  EXPECT_FALSE(bridge_->has_listener("main", "shell://close-requested")) << "gone with the document";
  // Counts the scripts first, so an emit that still reached the closed document would show as one
  // more.
  const auto evaluated = host_->scripts.size();
  bridge_->emit("main", "shell://close-requested", nullptr);
  EXPECT_EQ(host_->scripts.size(), evaluated);
}

TEST_F(BridgeTest, ChannelDataIsFetchedOnceByTheDocumentItWasSentTo) {
  // The text is 9002 characters with its brackets. The script does not have to carry it: it names
  // data id 0, which the page then fetches.
  bridge_->send_on_channel(document_, 3, 0, OkJson{"[" + std::string(9000, '1') + "]"});
  ASSERT_EQ(host_->scripts.size(), 1u);
  EXPECT_NE(host_->scripts[0].second.find("'Shell-Channel-Id': '0'"), std::string::npos);

  BridgeCall fetch = call("plugin:__SHELL_CHANNEL__|fetch");
  fetch.headers = {{"Shell-Channel-Id", "0"}};
  // Same labels and address as the first document, so only the document id can be the reason for
  // the refusal.
  const DocumentId other = bridge_->open_document(host_, {"main", "main", "shell://localhost/"});
  Recorded r;
  bridge_->handle(fetch, other, std::make_unique<RecordingSink>(r));
  EXPECT_EQ(error_of(r.replies.at(0)), "data not found") << "another document cannot take it";
  // The call is passed by copy and can be sent again. The failed try by the other document must
  // not have used up the data, while this successful one does.
  auto first = answer(fetch);
  ASSERT_TRUE(first && std::holds_alternative<OkJson>(*first));
  EXPECT_EQ(std::get<OkJson>(*first).text.size(), 9002u);
  EXPECT_EQ(error_of(answer(fetch)), "data not found");
  // A header value that is not a number is answered like a missing header.
  fetch.headers = {{"Shell-Channel-Id", "x"}};
  EXPECT_EQ(error_of(answer(fetch)), "missing channel id header");
}

}  // namespace
}  // namespace orvalis
