// The internal origin in the real web view: the offline page by its address,
// its retry button, and the same answer to any method and any unknown path.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "harness/build_paths.hpp"
#include "harness/standin_service.hpp"
#include "harness/standin_session.hpp"
#include "harness/test_home.hpp"
#include "harness/web_driver_session.hpp"

namespace orvalis::e2e {
namespace {

using namespace std::chrono_literals;
using testing::HasSubstr;

constexpr const char* kOfflinePage = "shell://localhost/error.html";

class LocalPages : public testing::Test {
 protected:
  void SetUp() override {
    auto service = StandinService::start(kStandinPort);
    ASSERT_TRUE(service) << service.error().message;
    standin_ = std::move(*service);
    // Routed before the shell starts, because the start page's hand-over asks for "/" during
    // startup.
    standin_->route("/", StandinResponse::html("<!doctype html><title>servicio</title>service root"));

    auto session = start_standin_session(home_, *standin_);
    ASSERT_TRUE(session) << session.error().message;
    session_ = std::move(*session);
    session_->navigate(kOfflinePage);
    ASSERT_TRUE(wait_for(kOfflinePage)) << "at " << session_->current_url();
  }

  // Compares the whole address, so a query or a missing final slash counts as not arrived. Gives
  // up after 15 seconds.
  bool wait_for(const std::string& url) {
    return session_->wait_for_url([&](const std::string& at) { return at == url; }, 15s);
  }

  // Members are destroyed in reverse order: the browser session ends first, then the service it
  // talks to, then the home directory it was started with.
  TestHome home_;
  std::unique_ptr<StandinService> standin_;
  std::unique_ptr<WebDriverSession> session_;
};

TEST_F(LocalPages, OfflinePageShowsItsTextsAndRetriesOnlyWhenAsked) {
  EXPECT_EQ(session_->title(), "Sin conexión — Tramonte Orvalis");
  EXPECT_EQ(session_->text(session_->find_element("h2")), "Sin conexión");
  const std::string message = session_->text(session_->find_element("p"));
  EXPECT_THAT(message, HasSubstr("No se pudo contactar a 127.0.0.1."));
  EXPECT_THAT(message, HasSubstr("Verificá tu internet e intentá de nuevo."));
  auto buttons = session_->find_elements("button");
  // Exactly one button, so the front element clicked below can only be the retry button.
  ASSERT_EQ(buttons.size(), 1u);
  EXPECT_EQ(session_->text(buttons.front()), "Reintentar");

  // Two frames later the page is still there and has asked the service for nothing.
  session_->execute_async(
      "const done = arguments[0];"
      "requestAnimationFrame(() => requestAnimationFrame(() => done(true)));");
  EXPECT_EQ(session_->current_url(), kOfflinePage);
  EXPECT_EQ(standin_->requests_for("/").size(), 1u) << "only the start page's hand-over";

  session_->click(buttons.front());
  // The view's address moves when the navigation starts, before the request
  // has reached the service: wait for the request itself, then the page.
  ASSERT_TRUE(wait_for(standin_->url("/"))) << "at " << session_->current_url();
  // The hand-over made one request and the click adds one, hence 2. The test is for equality, so a
  // count that jumped past 2 would time out here.
  EXPECT_TRUE(wait_until(10s, [&] { return standin_->requests_for("/").size() == 2u; }))
      << standin_->requests_for("/").size() << " requests";
  EXPECT_TRUE(wait_until(10s, [&] { return session_->title() == "servicio"; })) << session_->title();
}

TEST_F(LocalPages, EveryMethodAndUnknownPathGetsAnAnswerFromTheTable) {
  // The fetches run one after another from the offline page. A rejected one is turned into an
  // object with an error key, so the script still calls done instead of hanging until the driver's
  // timeout.
  const auto results = session_->execute_async(R"js(
    const done = arguments[0];
    const ask = async (url, method) => {
      const r = await fetch(url, {method});
      return {status: r.status, origin: r.headers.get('Access-Control-Allow-Origin'),
              type: r.headers.get('Content-Type'), body: await r.text()};
    };
    (async () => {
      const out = {};
      for (const m of ['GET', 'POST', 'HEAD']) out[m] = await ask('shell://localhost/error.html', m);
      out.unknown = await ask('shell://localhost/x/y/z', 'GET');
      out.root = await ask('shell://localhost/', 'GET');
      return out;
    })().then(done, e => done({error: String(e)}));
  )js");
  // Checked first, since the lookups by key below would throw on an error object and hide its
  // message.
  ASSERT_FALSE(results.contains("error")) << results.dump();

  for (const char* key : {"GET", "POST", "HEAD", "unknown", "root"}) {
    SCOPED_TRACE(key);
    const auto& r = results.at(key);
    EXPECT_EQ(r.at("status"), 200);
    EXPECT_EQ(r.at("origin"), "shell://localhost");
    EXPECT_THAT(r.at("type").get<std::string>(), testing::StartsWith("text/html"));
  }
  // The GET body is the reference for POST. The HEAD body is collected but not compared.
  const std::string page = results["GET"]["body"];
  EXPECT_THAT(page, HasSubstr("<title>Sin conexión — Tramonte Orvalis</title>"));
  EXPECT_THAT(page, HasSubstr("Reintentar"));
  EXPECT_EQ(results["POST"]["body"], page);
  // An unknown path falls back to the start page.
  EXPECT_THAT(results["unknown"]["body"].get<std::string>(), HasSubstr("Cargando Tramonte Orvalis…"));
  EXPECT_EQ(results["unknown"]["body"], results["root"]["body"]);
}

}  // namespace
}  // namespace orvalis::e2e
