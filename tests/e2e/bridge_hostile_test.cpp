// What a hostile or careless page can send the bridge: every body kind to
// both schemes, wrong keys, navigations into the bridge's scheme, and replies
// that arrive after their document has gone.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "bridge/key_mismatch_reporter.hpp"
#include "bridge_fixture.hpp"

namespace orvalis::e2e {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

class BridgeHostile : public BridgeFixture {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(start([](StandinService& s) {
      s.route("/submit", StandinResponse::html("<!doctype html><title>form</title><form id=f method=post "
                                               "action='ipc://localhost/plugin%3Aapp%7Cname' enctype='text/plain'>"
                                               "<input name=a value=b></form>"));
    }));
  }

  // The shell still answers: a refused call from the remote page.
  void expect_alive() {
    EXPECT_EQ(invoke("x"), json({{"error", "Command x not allowed by ACL"}})) << shell_stderr();
  }

  int mismatch_lines() const {
    std::istringstream lines(shell_stderr());
    int count = 0;
    for (std::string line; std::getline(lines, line);)
      if (line.find("invoke key") != std::string::npos) {
        // The line itself, or it with the count of the calls a burst summed up.
        EXPECT_THAT(line,
                    testing::MatchesRegex(std::string(kKeyMismatchLine) + "( \\([0-9]+ more such calls\\))?"));
        ++count;
      }
    return count;
  }
};

// Sends each body kind to both schemes, with and without the bridge's
// headers (a made-up key: such calls are dropped and never settle, so they
// are not awaited). Resolves once every request that can settle has.
constexpr const char* kEveryBody = R"js(const done = arguments[0];
  const big = new ArrayBuffer(8 * 1024 * 1024);
  const file = new File(['contenido'], 'a.txt', {type: 'text/plain'});
  const bodies = {
    blob: () => new Blob(['x']),
    typedBlob: () => new Blob(['{"a":1}'], {type: 'application/json'}),
    octetBlob: () => new Blob([new Uint8Array([1, 2])], {type: 'application/octet-stream'}),
    file: () => file,
    formDataFile: () => { const f = new FormData(); f.append('f', file); return f },
    formData: () => { const f = new FormData(); f.append('a', 'b'); return f },
    search: () => new URLSearchParams('a=b'),
    empty: () => new ArrayBuffer(0),
    large: () => big,
    stream: () => new ReadableStream({start(c) { c.enqueue(new Uint8Array([1])); c.close() }}),
  };
  const bridgeHeaders = {'Shell-Invoke-Key': 'not-the-key', 'Shell-Callback': '1', 'Shell-Error': '2'};
  const settled = [];
  for (const [name, make] of Object.entries(bodies)) {
    for (const url of ['ipc://localhost/plugin%3Aapp%7Cname', 'shell://localhost/index.html']) {
      const send = (headers) => {
        const init = {method: 'POST', body: make(), headers};
        if (name === 'stream') init.duplex = 'half';
        try { return fetch(url, init).then((r) => r.status, (e) => 'rejected') } catch (e) { return Promise.resolve('thrown') }
      };
      settled.push(send({}));
      send(bridgeHeaders);  // dropped by the ipc scheme: never settles
    }
  }
  Promise.all(settled).then(done);)js";

TEST_F(BridgeHostile, EveryBodyKindToBothSchemesLeavesTheShellRunning) {
  const json statuses = session_->execute_async(kEveryBody);
  ASSERT_TRUE(statuses.is_array()) << statuses;
  EXPECT_EQ(statuses.size(), 20u);
  ASSERT_NO_FATAL_FAILURE(expect_alive());
  // The same from the local page, where the header steps come first too.
  ASSERT_NO_FATAL_FAILURE(go(kLocalPage));
  const json local = session_->execute_async(kEveryBody);
  ASSERT_TRUE(local.is_array()) << local;
  EXPECT_EQ(invoke("x"), json({{"error", "Command x not found"}}));
}

TEST_F(BridgeHostile, AWrongKeyIsDroppedSilentlyOnBothTransportsAndTheLineHoldsNoKey) {
  const json result = session_->execute_async(R"js(const done = arguments[0];
    window.wrongA = 'pending'; window.wrongB = 'pending';
    fetch('ipc://localhost/x', {method: 'POST', body: '{}', headers: {'Content-Type': 'application/json',
        'Shell-Invoke-Key': 'AAAAAAAAAAAAAAAAAAAA', 'Shell-Callback': '11', 'Shell-Error': '12'}})
      .then(() => wrongA = 'answered', () => wrongA = 'failed');
    __SHELL_INTERNALS__.callbacks.set(21, () => wrongB = 'answered');
    __SHELL_INTERNALS__.callbacks.set(22, () => wrongB = 'answered');
    window.ipc.postMessage(JSON.stringify({cmd: 'x', callback: 21, error: 22, payload: {},
                                           __SHELL_INVOKE_KEY__: 'BBBBBBBBBBBBBBBBBBBB'}));
    done(true);)js");
  ASSERT_EQ(result, true);
  ASSERT_TRUE(wait_until(10s, [&] { return mismatch_lines() == 2; })) << shell_stderr();
  // A call made after them is answered; the dropped ones still are not.
  ASSERT_NO_FATAL_FAILURE(expect_alive());
  EXPECT_EQ(session_->execute("return [wrongA, wrongB]"), json::array({"pending", "pending"}));
  const std::string err = shell_stderr();
  EXPECT_EQ(err.find("AAAAAAAAAAAAAAAAAAAA"), std::string::npos);
  EXPECT_EQ(err.find("BBBBBBBBBBBBBBBBBBBB"), std::string::npos);
}

TEST_F(BridgeHostile, AFloodOfWrongKeysIsRateLimitedAndLeavesTheShellAnswering) {
  session_->execute(R"js(for (let i = 0; i < 3000; i++) {
      fetch('ipc://localhost/x', {method: 'POST', body: '1', headers: {'Shell-Invoke-Key': 'k',
          'Shell-Callback': '1', 'Shell-Error': '2'}}).catch(() => {});
      window.ipc.postMessage(JSON.stringify({cmd: 'x', callback: 1, error: 2, __SHELL_INVOKE_KEY__: 'k'}));
    })js");
  ASSERT_NO_FATAL_FAILURE(expect_alive());
  ASSERT_TRUE(wait_until(10s, [&] { return shell_stderr().find("more such calls") != std::string::npos; }))
      << shell_stderr().substr(0, 2000);
  EXPECT_LT(mismatch_lines(), 100) << "6000 dropped calls, a few lines";
}

TEST_F(BridgeHostile, NoDocumentRunsAtTheBridgesAddress) {
  const std::string start = standin_->url("/");
  session_->execute("location.href = 'ipc://localhost/plugin%3Aapp%7Cname'");
  ASSERT_NO_FATAL_FAILURE(expect_alive());
  EXPECT_EQ(session_->current_url(), start);

  ASSERT_NO_FATAL_FAILURE(go(standin_->url("/submit")));
  session_->execute("document.getElementById('f').submit()");
  ASSERT_NO_FATAL_FAILURE(expect_alive());
  EXPECT_EQ(session_->current_url(), standin_->url("/submit"));
}

TEST_F(BridgeHostile, RepliesForAReplacedDocumentAreDropped) {
  ASSERT_NO_FATAL_FAILURE(go(kLocalPage));
  // One late call on each transport, then a new document of the same origin.
  block_custom_scheme();
  ASSERT_EQ(invoke("x"), json({{"error", "Command x not found"}}));  // now over script messages
  session_->execute(R"js(__SHELL_INTERNALS__.postMessage({cmd: '__e2e_echo_later', callback: 4242, error: 4243,
                       payload: {delay_ms: 1500, value: 'tarde'}, options: {}}))js");
  ASSERT_NO_FATAL_FAILURE(go(std::string(kLocalPage) + "?despues"));
  session_->execute(R"js(window.late = [];
    __SHELL_INTERNALS__.callbacks.set(4242, (v) => late.push(v));
    __SHELL_INTERNALS__.callbacks.set(4243, (v) => late.push(v));)js");
  // A call made after the late one and answered later: by the time it is
  // back, the late reply has been dealt with.
  EXPECT_EQ(invoke("__e2e_echo_later", {{"delay_ms", 2500}, {"value", "despues"}}), json({{"ok", "despues"}}));
  EXPECT_EQ(session_->execute("return late"), json::array())
      << "the reply went to the document that replaced its own";
}

// A local page's blob document has the local origin, but its address has an
// opaque one, so its scheme calls are not that document's: they never run,
// the page sends them again as messages, and those count from the address:
// remote, refused. (The scheme used to run such a call and withhold only its
// answer: a command ran that the page was told was refused, and ran twice
// where the message was granted too.)
TEST_F(BridgeHostile, ACallWhoseAnswerWouldBeWithheldNeverRuns) {
  ASSERT_NO_FATAL_FAILURE(go(kLocalPage));
  session_->execute(R"js(const page = new Blob(['<!doctype html><title>blob</title>blob'], {type: 'text/html'});
    location.href = URL.createObjectURL(page);)js");
  ASSERT_TRUE(
      session_->wait_for_url([](const std::string& at) { return at.starts_with("blob:shell://localhost/"); }, 15s))
      << session_->current_url();
  ASSERT_EQ(session_->execute("return location.origin"), "shell://localhost");
  EXPECT_EQ(invoke("__e2e_mark"), json({{"error", "Command __e2e_mark not allowed by ACL"}}));

  ASSERT_NO_FATAL_FAILURE(go(kLocalPage));
  EXPECT_EQ(invoke("__e2e_mark"), json({{"ok", nullptr}}));
  EXPECT_EQ(invoke("__e2e_marks"), json({{"ok", 1}})) << "only the local page's own mark ran";
}

// Script messages carry no sender: each counts as coming from the document
// shown when it arrives, recorded at its commit. A remote page that keeps
// posting while it navigates to the local page must never have a call count
// as local (measured: none of tens of thousands did, across process swaps).
TEST_F(BridgeHostile, MessagesPostedWhileNavigatingToTheLocalPageStayRemote) {
  for (int round = 0; round < 4; ++round) {
    const std::string local = std::string(kLocalPage) + "?vuelta=" + std::to_string(round);
    ASSERT_NO_FATAL_FAILURE(go(standin_->url("/")));
    block_custom_scheme();
    ASSERT_EQ(invoke("__e2e_mark"), json({{"error", "Command __e2e_mark not allowed by ACL"}}));
    session_->execute(R"js(const url = arguments[0];
      const send = () => { for (let i = 0; i < 50; i++)
        __SHELL_INTERNALS__.postMessage({cmd: '__e2e_mark', callback: 1, error: 2, payload: null, options: {}}) };
      setInterval(send, 0); setTimeout(() => { location.href = url }, 20);
      // Also as the document goes: after the navigation started, around its commit.
      for (const type of ['beforeunload', 'pagehide', 'unload', 'visibilitychange']) addEventListener(type, send);)js",
                      {local});
    ASSERT_TRUE(session_->wait_for_url([&](const std::string& at) { return at == local; }, 15s));
    EXPECT_EQ(invoke("__e2e_marks"), json({{"ok", 0}})) << "round " << round;
  }
  EXPECT_EQ(invoke("__e2e_mark"), json({{"ok", nullptr}}));
  EXPECT_EQ(invoke("__e2e_marks"), json({{"ok", 1}})) << "the local page's own mark counts";
}

}  // namespace
}  // namespace orvalis::e2e
