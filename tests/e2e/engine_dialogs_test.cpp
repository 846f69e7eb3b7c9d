// The engine's own dialogs work in the main window: the print dialog and the
// file chooser open as dialogs of the main window, the script dialogs and the
// credential dialog are drawn modally inside the web view, and each answers
// the page as the operator chose.
//
// The shell runs without automation here, driven by X11 input only: a view
// that is controlled by automation never opens the print dialog or the file
// chooser (the engine hands both to the automation session), and a driver
// command while a script dialog is open closes it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "harness/build_paths.hpp"
#include "harness/shell_process.hpp"
#include "harness/standin_service.hpp"
#include "harness/x11_probe.hpp"

namespace orvalis::e2e {
namespace {

using namespace std::chrono_literals;

// Every page reports to the stand-in, since no driver reads it.
constexpr const char* kPageHead =
    "<!doctype html><meta charset=utf-8><title>dialogos</title>"
    "<style>html,body{margin:0;height:100%;background:#1e1b4b}</style>"
    "<script>function report(text) { fetch('/report', {method: 'POST', body: String(text)}); }"
    "addEventListener('load', () => report('ready'));</script>";

class EngineDialogs : public testing::Test {
 protected:
  void SetUp() override {
    auto service = StandinService::start(kStandinPort);
    ASSERT_TRUE(service) << service.error().message;
    standin_ = std::move(*service);
    standin_->route("/report", [](const StandinRequest&) { return StandinResponse::text(200, "ok"); });
    auto x = X11Probe::open();
    ASSERT_TRUE(x) << x.error().message;
    x_.emplace(std::move(*x));
  }

  // Starts the shell on the stand-in's "/" once its route is set.
  void launch() {
    auto shell = ShellProcess::launch({.executable = kStandinShellExecutable});
    ASSERT_TRUE(shell) << shell.error().message;
    shell_.emplace(std::move(*shell));
    auto window = x_->wait_for_window_titled(kProductName, 20s);
    ASSERT_TRUE(window) << window.error().message << "; " << shell_->describe();
    window_ = *window;
    auto geometry = x_->geometry(window_);
    ASSERT_TRUE(geometry);
    geometry_ = *geometry;
  }

  void wait_ready() { ASSERT_TRUE(wait_for_report("ready")) << shell_->describe(); }

  std::vector<std::string> reports() const {
    std::vector<std::string> bodies;
    for (const auto& request : standin_->requests_for("/report")) bodies.push_back(request.body);
    return bodies;
  }
  bool wait_for_report(const std::string& body) {
    return wait_until(15s, [&] {
      auto all = reports();
      return std::find(all.begin(), all.end(), body) != all.end();
    });
  }

  // A user's click on the page, away from where the engine draws its dialogs.
  void click_page() { ASSERT_TRUE(x_->click(geometry_.x + 100, geometry_.y + 100, 1)); }

  // Mapped dialog windows of the shell that belong to the main window (the
  // toolkit's popups are transient for it too).
  std::vector<XWindowId> dialogs_of_main() {
    std::vector<XWindowId> out;
    for (XWindowId w : x_->windows_of_pid(shell_->pid()))
      if (w != window_ && x_->transient_for(w) == window_ && x_->window_type(w) == "_NET_WM_WINDOW_TYPE_DIALOG")
        out.push_back(w);
    return out;
  }
  Result<XWindowId> wait_for_dialog() {
    std::optional<XWindowId> found;
    if (!wait_until(15s, [&] {
          auto all = dialogs_of_main();
          if (all.size() == 1) found = all.front();
          return found.has_value();
        }))
      return fail("no dialog of the main window appeared; toplevels of the shell: " +
                  std::to_string(x_->windows_of_pid(shell_->pid()).size()));
    return *found;
  }

  // The toolkit's focus ring (a saturated blue) across the top of the file
  // chooser's file pane, right of its places sidebar.
  bool location_entry_focused(XWindowId dialog) {
    auto geometry = x_->geometry(dialog);
    if (!geometry || geometry->width <= 200) return false;
    auto area = x_->pixels(dialog, 160, 0, geometry->width - 160, 46);
    if (!area) return false;
    int ring = 0;
    for (std::uint32_t rgb : area->rgb)
      if (static_cast<int>(rgb & 0xFF) > static_cast<int>((rgb >> 16) & 0xFF) + 80) ++ring;
    return ring > 1000;
  }

  // The engine draws its in-view dialogs as a light panel in the middle of
  // the view; the pages here are dark all over.
  bool light_panel_at_centre() {
    auto area = x_->pixels(window_, geometry_.width / 2 - 120, geometry_.height / 2 - 30, 240, 60);
    if (!area) return false;
    size_t light = 0;
    for (std::uint32_t rgb : area->rgb)
      if (((rgb >> 16) & 0xFF) > 200 && ((rgb >> 8) & 0xFF) > 200 && (rgb & 0xFF) > 200) ++light;
    return light * 2 > area->rgb.size();
  }
  bool wait_for_panel(bool shown) {
    return wait_until(10s, [&] { return light_panel_at_centre() == shown; });
  }

  std::unique_ptr<StandinService> standin_;
  std::optional<X11Probe> x_;
  std::optional<ShellProcess> shell_;
  XWindowId window_ = 0;
  WindowGeometry geometry_;
};

TEST_F(EngineDialogs, PrintOpensTheToolkitsPrintDialog) {
  standin_->route("/", StandinResponse::html(std::string(kPageHead) +
                                             "<script>document.onclick = () => { print(); report('printed'); };"
                                             "</script><p>informe</p>"));
  ASSERT_NO_FATAL_FAILURE(launch());
  ASSERT_NO_FATAL_FAILURE(wait_ready());
  ASSERT_NO_FATAL_FAILURE(click_page());

  auto dialog = wait_for_dialog();
  ASSERT_TRUE(dialog) << dialog.error().message;
  ASSERT_TRUE(x_->focus(*dialog));
  ASSERT_TRUE(x_->tap_key("Escape"));
  EXPECT_TRUE(x_->wait_gone(*dialog, 10s));
  // The page goes on once the dialog is closed.
  EXPECT_TRUE(wait_for_report("printed")) << testing::PrintToString(reports());
}

TEST_F(EngineDialogs, FileChosenInTheChooserReachesThePage) {
  standin_->route("/", StandinResponse::html(
                           std::string(kPageHead) +
                           "<label for=f style='display:block;height:100%'><input type=file id=f></label><script>"
                           "f.onchange = () => { const file = f.files[0];"
                           " file.text().then(text => report(file.name + ':' + text)); };</script>"));
  ASSERT_NO_FATAL_FAILURE(launch());
  const auto picked = shell_->home().home() / "extracto.txt";
  std::ofstream(picked) << "saldo 42";
  ASSERT_NO_FATAL_FAILURE(wait_ready());
  ASSERT_NO_FATAL_FAILURE(click_page());

  auto dialog = wait_for_dialog();
  ASSERT_TRUE(dialog) << dialog.error().message;
  ASSERT_TRUE(x_->focus(*dialog));
  // "/" opens the chooser's location entry, which takes keys only once it is
  // drawn with its focus ring; Return then opens the typed file.
  ASSERT_TRUE(x_->type_text("/"));
  ASSERT_TRUE(wait_until(10s, [&] { return location_entry_focused(*dialog); })) << "no location entry";
  ASSERT_TRUE(x_->type_text(picked.string().substr(1)));
  ASSERT_TRUE(x_->tap_key("Return"));
  EXPECT_TRUE(x_->wait_gone(*dialog, 10s));
  EXPECT_TRUE(wait_for_report("extracto.txt:saldo 42")) << testing::PrintToString(reports());
}

struct ScriptDialogCase {
  const char* call;  // the page's script, whose value is reported
  const char* typed;
  const char* key;
  const char* reported;
};

TEST_F(EngineDialogs, ScriptDialogsAreModalInTheViewAndAnswerThePage) {
  const ScriptDialogCase cases[] = {
      {"alert('Operación registrada')", "", "Return", "undefined"},
      {"confirm('¿Anular el cobro?')", "", "Return", "true"},
      {"confirm('¿Anular el cobro?')", "", "Escape", "false"},
      {"prompt('Referencia', '')", "ref-7", "Return", "ref-7"},
      {"prompt('Referencia', 'x')", "", "Escape", "null"},
  };
  // Each click runs the next call and reports "<index>=<value>".
  std::string calls = "[";
  for (const auto& c : cases) calls += std::string("() => ") + c.call + ",";
  calls += "]";
  standin_->route("/", StandinResponse::html(std::string(kPageHead) + "<script>const calls = " + calls +
                                             "; let next = 0; document.onclick = () => {"
                                             " const i = next++; report(i + '=' + calls[i]()); };</script>"));
  ASSERT_NO_FATAL_FAILURE(launch());
  ASSERT_NO_FATAL_FAILURE(wait_ready());

  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.call);
    ASSERT_NO_FATAL_FAILURE(click_page());
    ASSERT_TRUE(wait_for_panel(true)) << "no dialog drawn in the view";
    // Drawn in the view: no window of its own.
    EXPECT_THAT(dialogs_of_main(), testing::IsEmpty());
    // Modal: a click on the page while the dialog is up reaches no script.
    ASSERT_NO_FATAL_FAILURE(click_page());
    ASSERT_TRUE(x_->focus(window_));
    if (*c.typed) {
      ASSERT_TRUE(x_->type_text(c.typed));
    }
    ASSERT_TRUE(x_->tap_key(c.key));
    EXPECT_TRUE(wait_for_report(std::to_string(i) + "=" + c.reported)) << testing::PrintToString(reports());
    EXPECT_TRUE(wait_for_panel(false));
  }
  // One report per dialog, plus the page's own "ready".
  EXPECT_EQ(reports().size(), std::size(cases) + 1) << testing::PrintToString(reports());
}

TEST_F(EngineDialogs, AuthenticationChallengeShowsTheCredentialDialog) {
  const std::string credentials = "Basic b3BlcmFkb3I6c2VjcmV0bw==";  // operador:secreto
  standin_->route("/", [credentials](const StandinRequest& request) {
    if (find_header(request.headers, "Authorization") == credentials)
      return StandinResponse::html(std::string(kPageHead) + "<p>dentro</p>");
    StandinResponse denied = StandinResponse::text(401, "credenciales necesarias");
    denied.headers.push_back({"WWW-Authenticate", "Basic realm=\"Pasarela\""});
    return denied;
  });
  ASSERT_NO_FATAL_FAILURE(launch());
  ASSERT_TRUE(standin_->wait_for_request("/", 15s));
  ASSERT_TRUE(wait_for_panel(true)) << "no credential dialog drawn in the view";
  EXPECT_THAT(dialogs_of_main(), testing::IsEmpty());

  // The user name field has the focus.
  ASSERT_TRUE(x_->focus(window_));
  ASSERT_TRUE(x_->type_text("operador"));
  ASSERT_TRUE(x_->tap_key("Tab"));
  ASSERT_TRUE(x_->type_text("secreto"));
  ASSERT_TRUE(x_->tap_key("Return"));
  EXPECT_TRUE(wait_for_report("ready")) << shell_->describe();
  EXPECT_TRUE(wait_for_panel(false));
  auto answered = standin_->requests_for("/");
  ASSERT_GE(answered.size(), 2u);
  EXPECT_EQ(find_header(answered.back().headers, "Authorization"), credentials);
}

}  // namespace
}  // namespace orvalis::e2e
