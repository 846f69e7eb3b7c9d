#include "bridge/bridge.hpp"

#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "bridge/bridge_modules.hpp"
#include "bridge/table_module.hpp"

namespace orvalis {
namespace {

using nlohmann::json;

struct Recorded {
  std::vector<BridgeReply> replies;
};

class RecordingSink final : public ReplySink {
 public:
  explicit RecordingSink(Recorded& r) : r_(r) {}
  void deliver(BridgeReply reply) override { r_.replies.push_back(std::move(reply)); }

 private:
  Recorded& r_;
};

class RecordingHost final : public ScriptHost {
 public:
  void evaluate(DocumentId document, const std::string& script) override { scripts.emplace_back(document, script); }
  std::vector<std::pair<DocumentId, std::string>> scripts;
};

class BridgeTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(g_main_context_acquire(nullptr));
    ASSERT_EQ(pipe(report_pipe_), 0);
    bridge_ = std::make_unique<Bridge>("the-key", *build_permission_policy(), report_pipe_[1]);
    TableModule::Table app;
    app["echo"] = [](Invocation& call) { call.reply.ok(std::get<json>(call.payload)); };
    TableModule::Table window;
    window["inner_size"] = [this](Invocation& call) {
      seen_entries_ = call.entries.size();
      call.reply.ok({{"width", 1}});
    };
    ASSERT_TRUE(bridge_->register_module(std::make_unique<TableModule>("path", TableModule::Table{})));
    ASSERT_TRUE(bridge_->register_module(make_event_module(*bridge_)));
    ASSERT_TRUE(bridge_->register_module(std::make_unique<TableModule>("window", window)));
    ASSERT_TRUE(bridge_->register_module(make_channel_module(*bridge_)));
    bridge_->set_application_commands(std::make_unique<TableModule>("app", app));
    host_ = std::make_shared<RecordingHost>();
    document_ = bridge_->open_document(host_, "main");
  }
  void TearDown() override {
    bridge_.reset();
    close(report_pipe_[0]);
    close(report_pipe_[1]);
    g_main_context_release(nullptr);
  }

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
  CallSite site() const { return CallSite{"main", "main", document_}; }

  // The reply to one call over transport A's path (admit, then dispatch), or nothing when dropped.
  std::optional<BridgeReply> answer(BridgeCall c) {
    Recorded r;
    const bool answered =
        bridge_->handle(std::move(c), site(), [&] { return Reply(std::make_unique<RecordingSink>(r)); });
    if (!answered) return std::nullopt;
    EXPECT_EQ(r.replies.size(), 1u);
    return r.replies.empty() ? std::nullopt : std::optional(r.replies[0]);
  }
  static std::string error_of(const std::optional<BridgeReply>& reply) {
    auto* e = reply ? std::get_if<ErrorValue>(&*reply) : nullptr;
    return e ? e->value.get<std::string>() : "(no error)";
  }

  int report_pipe_[2] = {-1, -1};
  std::unique_ptr<Bridge> bridge_;
  std::shared_ptr<RecordingHost> host_;
  DocumentId document_ = 0;
  std::size_t seen_entries_ = 99;
};

TEST_F(BridgeTest, DispatchTextsInOrder) {
  struct Case {
    std::string command, url, error;
  };
  const std::vector<Case> cases = {
      {"x", "shell://localhost", "Command x not found"},
      {"x", "https://pagos.example", "Command x not allowed by ACL"},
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
  int made = 0;
  for (const char* key : {"", "the-kez", "THE-KEY", "the-key "}) {
    EXPECT_FALSE(bridge_->handle(call("x", "https://pagos.example", key), site(), [&] {
      ++made;
      return Reply();
    })) << key;
  }
  EXPECT_EQ(made, 0) << "no reply object is ever made for a dropped call";
  std::string text;
  char buffer[512];
  while (text.size() < 4 * (std::string(kKeyMismatchLine).size() + 1)) {
    const ssize_t n = read(report_pipe_[0], buffer, sizeof buffer);
    ASSERT_GT(n, 0);
    text.append(buffer, static_cast<std::size_t>(n));
  }
  EXPECT_EQ(text.find("the-key"), std::string::npos);
  EXPECT_EQ(text.find("kez"), std::string::npos);
}

TEST_F(BridgeTest, OnlyLocalCallsBeyondTheChannelFetchNeedTheirBody) {
  struct Case {
    std::string command, url;
    bool needs_body;
  };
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
    Admission a = bridge_->admit(call(c.command, c.url), site());
    ASSERT_TRUE(std::holds_alternative<CallAdmitted>(a)) << c.command;
    EXPECT_EQ(std::get<CallAdmitted>(a).needs_body, c.needs_body) << c.command << " " << c.url;
  }
  EXPECT_TRUE(std::holds_alternative<CallDropped>(bridge_->admit(call("x", "shell://localhost", "k"), site())));
}

TEST_F(BridgeTest, ModulesMustFollowTheTableOrderAndHaveUniqueNames) {
  EXPECT_FALSE(bridge_->register_module(std::make_unique<TableModule>("event", TableModule::Table{})));
  EXPECT_FALSE(bridge_->register_module(std::make_unique<TableModule>("path", TableModule::Table{})));
  EXPECT_TRUE(bridge_->register_module(std::make_unique<TableModule>("menu", TableModule::Table{})));
  EXPECT_FALSE(bridge_->register_module(std::make_unique<TableModule>("app", TableModule::Table{})));
}

TEST_F(BridgeTest, MessagesAreAnsweredInTheSendingDocumentOnly) {
  bridge_->handle_message("{", "shell://localhost/", site());
  ASSERT_EQ(host_->scripts.size(), 1u);
  EXPECT_EQ(host_->scripts[0].second.rfind("console.error(", 0), 0u);

  const std::string message =
      R"({"cmd":"echo","callback":5,"error":6,"payload":{"a":1},"__SHELL_INVOKE_KEY__":"the-key"})";
  bridge_->handle_message(message, "shell://localhost/", site());
  ASSERT_EQ(host_->scripts.size(), 2u);
  EXPECT_EQ(host_->scripts[1],
            std::make_pair(document_, std::string("window.__SHELL_INTERNALS__.runCallback(5, {\"a\":1})")));

  // A late reply for a closed document goes nowhere.
  const std::string later =
      R"({"cmd":"plugin:window|inner_size","callback":7,"error":8,"__SHELL_INVOKE_KEY__":"the-key"})";
  bridge_->close_document(document_);
  bridge_->handle_message(later, "shell://localhost/", site());
  EXPECT_EQ(host_->scripts.size(), 2u);
}

TEST_F(BridgeTest, ListenersBelongToTheirDocumentAndWindow) {
  Recorded r;
  EXPECT_FALSE(bridge_->has_listener("main", "shell://close-requested"));
  bridge_->handle(call("plugin:event|listen"), site(), [&] { return Reply(std::make_unique<RecordingSink>(r)); });
  // The call above had an empty payload: refused by the module with its own text.
  ASSERT_EQ(r.replies.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<ErrorValue>(r.replies[0]));

  BridgeCall good = call("plugin:event|listen");
  good.body = json{{"event", "shell://close-requested"}, {"target", {{"kind", "Any"}}}, {"handler", 9}};
  auto reply = answer(good);
  ASSERT_TRUE(reply && std::holds_alternative<OkJson>(*reply));
  EXPECT_TRUE(bridge_->has_listener("main", "shell://close-requested"));
  EXPECT_FALSE(bridge_->has_listener("other", "shell://close-requested"));
  ASSERT_FALSE(host_->scripts.empty());
  EXPECT_NE(host_->scripts.back().second.find("handlerId: 9"), std::string::npos);

  bridge_->emit("main", "shell://close-requested", nullptr);
  EXPECT_NE(host_->scripts.back().second.find("fn({event: 'shell://close-requested', payload: null}, ["),
            std::string::npos)
      << host_->scripts.back().second;

  bridge_->close_document(document_);
  EXPECT_FALSE(bridge_->has_listener("main", "shell://close-requested")) << "gone with the document";
  const auto evaluated = host_->scripts.size();
  bridge_->emit("main", "shell://close-requested", nullptr);
  EXPECT_EQ(host_->scripts.size(), evaluated);
}

TEST_F(BridgeTest, ChannelDataIsFetchedOnceByTheDocumentItWasSentTo) {
  bridge_->send_on_channel(document_, 3, 0, OkJson{"[" + std::string(9000, '1') + "]"});
  ASSERT_EQ(host_->scripts.size(), 1u);
  EXPECT_NE(host_->scripts[0].second.find("'Shell-Channel-Id': '0'"), std::string::npos);

  BridgeCall fetch = call("plugin:__SHELL_CHANNEL__|fetch", "https://pagos.example");
  fetch.headers = {{"Shell-Channel-Id", "0"}};
  const DocumentId other = bridge_->open_document(host_, "main");
  Recorded r;
  bridge_->handle(fetch, CallSite{"main", "main", other},
                  [&] { return Reply(std::make_unique<RecordingSink>(r)); });
  EXPECT_EQ(error_of(r.replies.at(0)), "data not found") << "another document cannot take it";
  auto first = answer(fetch);
  ASSERT_TRUE(first && std::holds_alternative<OkJson>(*first));
  EXPECT_EQ(std::get<OkJson>(*first).text.size(), 9002u);
  EXPECT_EQ(error_of(answer(fetch)), "data not found");
  fetch.headers = {{"Shell-Channel-Id", "x"}};
  EXPECT_EQ(error_of(answer(fetch)), "missing channel id header");
}

}  // namespace
}  // namespace orvalis
