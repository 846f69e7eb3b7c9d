// A file dragged from another program onto the shell raises the drag events
// with its local path, driven end to end through XDND by XTest.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "harness/build_paths.hpp"
#include "harness/shell_process.hpp"
#include "harness/standin_service.hpp"
#include "harness/temp_dir.hpp"
#include "harness/x11_probe.hpp"

namespace orvalis::e2e {
namespace {

using namespace std::chrono_literals;
using testing::HasSubstr;

// The payloads of the traced events named `name` of the main window, in order.
std::vector<nlohmann::json> events(const std::string& trace, const std::string& name) {
  std::vector<nlohmann::json> out;
  std::istringstream lines(trace);
  const std::string prefix = "event main " + name + " ";
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with(prefix)) out.push_back(nlohmann::json::parse(line.substr(prefix.size()), nullptr, false));
  return out;
}

TEST(FileDrop, ADroppedFileRaisesEnterOverAndDropWithItsPath) {
  TempDir files("orvalis-e2e-drop");
  const std::filesystem::path file = files.path() / "informe de caja.txt";
  std::ofstream(file) << "caja";

  auto service = StandinService::start(kStandinPort);
  ASSERT_TRUE(service) << service.error().message;
  (*service)->route("/", StandinResponse::html(
      "<!doctype html><title>soltar</title><body style='height:100vh'><script>"
      "for (const type of ['dragenter', 'dragover', 'drop'])"
      " addEventListener(type, e => { e.preventDefault(); fetch('/page-saw?' + type); });</script>"));
  (*service)->route("/page-saw", StandinResponse::text(200, "ok"));

  auto x = X11Probe::open();
  ASSERT_TRUE(x) << x.error().message;
  auto shell = ShellProcess::launch({.executable = kStandinShellExecutable, .env = {{"SHELL_TRACE_EVENTS", "1"}}});
  ASSERT_TRUE(shell) << shell.error().message;
  auto window = x->wait_for_window_of_pid(shell->pid(), 20s);
  ASSERT_TRUE(window) << window.error().message << "; " << shell->describe();
  ASSERT_TRUE((*service)->wait_for_request("/", 15s)) << shell->describe();
  auto geometry = x->geometry(*window);
  ASSERT_TRUE(geometry);

  auto source = ShellProcess::launch({.executable = SHELL_E2E_DRAG_SOURCE, .args = {file.string()}});
  ASSERT_TRUE(source) << source.error().message;
  ASSERT_TRUE(wait_until(10s, [&] { return source->stdout_text().find("ready") != std::string::npos; }))
      << source->describe();

  // Each poll moves the pointer a little, so the toolkits see motion until the step is reached.
  int step = 0;
  auto moving_to = [&](int root_x, int root_y, auto&& reached) {
    return wait_until(10s, [&] {
      ++step;
      if (!x->move_pointer(root_x + step % 3, root_y + step % 3)) return false;
      return reached();
    });
  };
  auto traced = [&](const char* name) { return [&, name] { return !events(shell->stderr_text(), name).empty(); }; };

  ASSERT_TRUE(x->move_pointer(100, 100));
  ASSERT_TRUE(x->press(1, true));
  ASSERT_TRUE(moving_to(140, 140, [&] { return source->stdout_text().find("drag-begin") != std::string::npos; }))
      << "the drag did not start; " << source->describe();

  const int drop_x = geometry->x + 600, drop_y = geometry->y + 400;
  EXPECT_TRUE(moving_to(drop_x, drop_y, traced("shell://drag-enter"))) << shell->stderr_text();
  EXPECT_TRUE(moving_to(drop_x, drop_y, traced("shell://drag-over"))) << shell->stderr_text();
  // Settle on the drop spot exactly before the button comes up: first a spot of
  // its own, so no earlier jittered motion is still on its way, then the spot.
  auto settle_at = [&](int dx, int dy) {
    const nlohmann::json at = {{"x", 600 + dx}, {"y", 400 + dy}};
    return wait_until(5s, [&] {
      auto overs = events(shell->stderr_text(), "shell://drag-over");
      if (!overs.empty() && overs.back()["position"] == at) return true;
      (void)x->move_pointer(drop_x + dx + 1, drop_y + dy);
      (void)x->move_pointer(drop_x + dx, drop_y + dy);
      return false;
    });
  };
  ASSERT_TRUE(settle_at(7, 7)) << shell->stderr_text();
  ASSERT_TRUE(settle_at(0, 0)) << shell->stderr_text();
  const nlohmann::json spot = {{"x", 600}, {"y", 400}};
  ASSERT_TRUE(x->press(1, false));
  ASSERT_TRUE(wait_until(10s, traced("shell://drag-drop"))) << shell->stderr_text();
  ASSERT_TRUE(wait_until(10s, [&] { return source->stdout_text().find("drag-end") != std::string::npos; }));

  const auto enters = events(shell->stderr_text(), "shell://drag-enter");
  ASSERT_EQ(enters.size(), 1u);
  EXPECT_EQ(enters[0]["paths"], nlohmann::json::array({file.string()}));
  const auto drops = events(shell->stderr_text(), "shell://drag-drop");
  ASSERT_EQ(drops.size(), 1u);
  EXPECT_EQ(drops[0]["paths"], nlohmann::json::array({file.string()}));
  EXPECT_EQ(drops[0]["position"], spot);
  EXPECT_TRUE(events(shell->stderr_text(), "shell://drag-leave").empty()) << "a drop is no leave";

  // The page saw none of it: file drags belong to the shell.
  EXPECT_TRUE((*service)->requests_for("/page-saw").empty());
  EXPECT_FALSE(shell->poll()) << shell->describe();
}

}  // namespace
}  // namespace orvalis::e2e
