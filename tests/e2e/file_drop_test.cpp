// A file dragged from another program onto the shell raises the drag events
// with its local path, driven end to end through XDND by XTest.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include <nlohmann/json.hpp>

#include "harness/build_paths.hpp"
#include "harness/shell_process.hpp"
#include "harness/standin_service.hpp"
#include "harness/standin_session.hpp"
#include "harness/temp_dir.hpp"
#include "harness/test_home.hpp"
#include "harness/x11_probe.hpp"

namespace orvalis::e2e {
namespace {

using namespace std::chrono_literals;

// On the local page (only local pages may listen): page listeners for the
// four drag events, and the page's own drag handlers, which must hear nothing.
constexpr const char* kListen = R"js(const done = arguments[0];
  window.heard = {}; window.pageSaw = [];
  for (const type of ['dragenter', 'dragover', 'drop'])
    addEventListener(type, (e) => { e.preventDefault(); pageSaw.push(type); });
  const names = ['shell://drag-enter', 'shell://drag-over', 'shell://drag-drop', 'shell://drag-leave'];
  Promise.all(names.map((event) => {
    heard[event] = [];
    const handler = __SHELL_INTERNALS__.transformCallback((e) => heard[event].push(e.payload));
    return __SHELL_INTERNALS__.invoke('plugin:event|listen', {event, target: {kind: 'Any'}, handler});
  })).then(() => done(true), (e) => done(String(e)));)js";

// The shell on its local page with listeners for the drag events, and a drag
// from another program onto it.
class FileDrop : public testing::Test {
 protected:
  void SetUp() override {
    auto service = StandinService::start(kStandinPort);
    ASSERT_TRUE(service) << service.error().message;
    service_ = std::move(*service);
    service_->route("/", StandinResponse::html("<!doctype html><title>servicio</title>"));
    auto session = start_standin_session(home_, *service_);
    ASSERT_TRUE(session) << session.error().message;
    session_ = std::move(*session);
    const std::string local_page = "shell://localhost/error.html";
    session_->navigate(local_page);
    ASSERT_TRUE(session_->wait_for_url([&](const std::string& at) { return at == local_page; }, 15s));
    ASSERT_EQ(session_->execute_async(kListen), true);

    auto x = X11Probe::open();
    ASSERT_TRUE(x) << x.error().message;
    x_.emplace(std::move(*x));
    auto windows = x_->windows_titled(kProductName);
    ASSERT_EQ(windows.size(), 1u);
    window_ = windows.front();
  }

  std::vector<nlohmann::json> events(const std::string& name) {
    return session_->execute("return heard[arguments[0]]", {name}).get<std::vector<nlohmann::json>>();
  }
  std::function<bool()> heard(const char* name) {
    return [this, name] { return !events(name).empty(); };
  }

  // Drags `items` (file paths, or URIs as they are) from another program and
  // drops them at (600, 400) of the web view, once the page has heard the
  // enter and over events.
  void drag_and_drop(const std::vector<std::string>& items) {
    auto geometry = x_->geometry(window_);
    ASSERT_TRUE(geometry);
    auto source = ShellProcess::launch({.executable = SHELL_E2E_DRAG_SOURCE, .args = items});
    ASSERT_TRUE(source) << source.error().message;
    ASSERT_TRUE(wait_until(10s, [&] { return source->stdout_text().find("ready") != std::string::npos; }))
        << source->describe();

    // Each poll moves the pointer a little, so the toolkits see motion until the step is reached.
    int step = 0;
    auto moving_to = [&](int root_x, int root_y, auto&& reached) {
      return wait_until(10s, [&] {
        ++step;
        if (!x_->move_pointer(root_x + step % 3, root_y + step % 3)) return false;
        return reached();
      });
    };

    ASSERT_TRUE(x_->move_pointer(100, 100));
    ASSERT_TRUE(x_->press(1, true));
    ASSERT_TRUE(moving_to(140, 140, [&] { return source->stdout_text().find("drag-begin") != std::string::npos; }))
        << "the drag did not start; " << source->describe();

    const int drop_x = geometry->x + 600, drop_y = geometry->y + 400;
    EXPECT_TRUE(moving_to(drop_x, drop_y, heard("shell://drag-enter")));
    EXPECT_TRUE(moving_to(drop_x, drop_y, heard("shell://drag-over")));
    // Settle on the drop spot exactly before the button comes up: first a spot
    // of its own, so no earlier jittered motion is still on its way, then the spot.
    auto settle_at = [&](int dx, int dy) {
      const nlohmann::json at = {{"x", 600 + dx}, {"y", 400 + dy}};
      return wait_until(5s, [&] {
        auto overs = events("shell://drag-over");
        if (!overs.empty() && overs.back()["position"] == at) return true;
        (void)x_->move_pointer(drop_x + dx + 1, drop_y + dy);
        (void)x_->move_pointer(drop_x + dx, drop_y + dy);
        return false;
      });
    };
    ASSERT_TRUE(settle_at(7, 7));
    ASSERT_TRUE(settle_at(0, 0));
    ASSERT_TRUE(x_->press(1, false));
    ASSERT_TRUE(wait_until(10s, heard("shell://drag-drop")));
    ASSERT_TRUE(wait_until(10s, [&] { return source->stdout_text().find("drag-end") != std::string::npos; }));
  }

  std::unique_ptr<StandinService> service_;
  TestHome home_;
  std::unique_ptr<WebDriverSession> session_;
  std::optional<X11Probe> x_;
  XWindowId window_{};
};

TEST_F(FileDrop, ADroppedFileRaisesEnterOverAndDropWithItsPath) {
  TempDir files("orvalis-e2e-drop");
  const std::filesystem::path file = files.path() / "informe de caja.txt";
  std::ofstream(file) << "caja";
  ASSERT_NO_FATAL_FAILURE(drag_and_drop({file.string()}));

  const auto enters = events("shell://drag-enter");
  ASSERT_EQ(enters.size(), 1u);
  EXPECT_EQ(enters[0]["paths"], nlohmann::json::array({file.string()}));
  const auto drops = events("shell://drag-drop");
  ASSERT_EQ(drops.size(), 1u);
  EXPECT_EQ(drops[0]["paths"], nlohmann::json::array({file.string()}));
  EXPECT_EQ(drops[0]["position"], (nlohmann::json{{"x", 600}, {"y", 400}}));
  EXPECT_TRUE(events("shell://drag-leave").empty()) << "a drop is no leave";

  // The page saw none of it: file drags belong to the shell.
  EXPECT_EQ(session_->execute("return pageSaw"), nlohmann::json::array());
}

TEST_F(FileDrop, AFileUriOfAnotherHostGivesNoPath) {
  TempDir files("orvalis-e2e-drop");
  const std::filesystem::path theirs = files.path() / "remota.txt", ours = files.path() / "local.txt";
  std::ofstream(theirs) << "remota";
  std::ofstream(ours) << "local";
  // The other host's path exists here too: only its host tells them apart.
  ASSERT_NO_FATAL_FAILURE(
      drag_and_drop({"file://otherhost" + theirs.string(), "file://localhost" + ours.string()}));

  const auto only_ours = nlohmann::json::array({ours.string()});
  const auto enters = events("shell://drag-enter");
  ASSERT_EQ(enters.size(), 1u);
  EXPECT_EQ(enters[0]["paths"], only_ours);
  const auto drops = events("shell://drag-drop");
  ASSERT_EQ(drops.size(), 1u);
  EXPECT_EQ(drops[0]["paths"], only_ours);
}

}  // namespace
}  // namespace orvalis::e2e
