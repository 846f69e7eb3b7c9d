// The command modules from the pages of the real shell: the internal origin's
// page calls the granted commands and gets the real window's facts; the
// remote page is refused; window destroy, close and start_dragging work under
// a test-only grant.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include "harness/deadline.hpp"
#include "modules_fixture.hpp"

namespace orvalis::e2e {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::HasSubstr;

// A list of pairs with string keys becomes a JSON object, here with the single field label.
const json kMain = {{"label", "main"}};

class Modules : public ModulesFixture {
 protected:
  void SetUp() override { start(kStandinShellExecutable); }
};

// With this binary destroy and start_dragging get past the access check that refuses them in
// Modules.
class ModulesWithTestGrant : public ModulesFixture {
 protected:
  void SetUp() override { start(kTestGrantShellExecutable); }
};

TEST_F(Modules, GettersOfEachModuleReturnTheRealValues) {
  // The parentheses around json{...} are needed: the preprocessor would otherwise split the
  // macro's arguments at the commas inside the braces.
  EXPECT_EQ(ok("plugin:window|inner_size", kMain), (json{{"width", 1200}, {"height", 820}}));
  EXPECT_EQ(ok("plugin:window|scale_factor", kMain), 1);
  EXPECT_EQ(ok("plugin:window|title", kMain), kProductName);
  EXPECT_EQ(ok("plugin:window|get_all_windows"), json::array({"main"}));
  EXPECT_EQ(ok("plugin:window|is_resizable", kMain), true);
  EXPECT_EQ(ok("plugin:window|is_maximized", kMain), false);
  EXPECT_EQ(ok("plugin:window|activity_name", kMain), nullptr);
  const json monitors = ok("plugin:window|available_monitors", kMain);
  // Fatal, because indexing an empty const array below would be undefined behaviour.
  ASSERT_EQ(monitors.size(), 1u);
  EXPECT_EQ(monitors[0]["size"], (json{{"width", 1920}, {"height", 1080}}));
  EXPECT_EQ(ok("plugin:window|current_monitor", kMain)["size"], monitors[0]["size"]);
  // Centred on the 1920 x 1080 screen, as X11 sees it too.
  const json position = ok("plugin:window|inner_position", kMain);
  auto geometry = probe_->geometry(shell_window());
  ASSERT_TRUE(geometry);
  EXPECT_EQ(position, (json{{"x", geometry->x}, {"y", geometry->y}}));
  // That is x 360 and y 130. This test starts no window manager, so no frame shifts the window.
  EXPECT_EQ(position, (json{{"x", (1920 - 1200) / 2}, {"y", (1080 - 820) / 2}}));

  EXPECT_EQ(ok("plugin:webview|get_all_webviews"), json::array({{{"label", "main"}, {"windowLabel", "main"}}}));
  EXPECT_EQ(ok("plugin:webview|webview_size", kMain), (json{{"width", 1200}, {"height", 820}}));
  EXPECT_EQ(ok("plugin:webview|internal_toggle_devtools", kMain), nullptr);

  EXPECT_EQ(ok("plugin:app|name"), "Tramonte Orvalis");
  EXPECT_EQ(ok("plugin:app|version"), "2.3.1");
  EXPECT_EQ(ok("plugin:app|shell_version"), "2.3.1");
  EXPECT_EQ(ok("plugin:app|identifier"), SHELL_E2E_STANDIN_IDENTIFIER);
  EXPECT_EQ(ok("plugin:app|bundle_type"), nullptr);

  // The x/.. pair has to cancel out, leaving only y under the identifier's directory.
  EXPECT_EQ(ok("plugin:path|resolve_directory", {{"directory", "AppData"}, {"path", "x/../y"}}),
            (home_.data_home() / SHELL_E2E_STANDIN_IDENTIFIER / "y").string());
  // Joined, the parts read /a/b/../c, and the .. then removes b.
  EXPECT_EQ(ok("plugin:path|join", {{"paths", {"/a", "b", "../c"}}}), "/a/c");
}

// Sends pixels through the shell and back, first from raw bytes and then from a file, and checks
// that a closed id is dead and that unusable files are refused.
TEST_F(Modules, ImagesRoundTripTheirPixels) {
  // Two pixels of four bytes, for a 2 x 1 image. The second has alpha 64, so premultiplied colour
  // would show: its green would come back as about 32 instead of 128.
  const json rgba = {255, 0, 0, 255, 0, 128, 0, 64};
  const json made = ok("plugin:image|new", {{"rgba", rgba}, {"width", 2}, {"height", 1}});
  EXPECT_EQ(made["width"], 2);
  EXPECT_EQ(ok("plugin:image|rgba", {{"rid", made["rid"]}}), rgba);
  EXPECT_EQ(ok("plugin:image|size", {{"rid", made["rid"]}}), (json{{"width", 2}, {"height", 1}}));
  EXPECT_EQ(ok("plugin:resources|close", {{"rid", made["rid"]}}), nullptr);
  // A closed id must fail like an unknown one; dump() writes the number just as the message does.
  EXPECT_EQ(error("plugin:image|size", {{"rid", made["rid"]}}), "resource id " + made["rid"].dump() + " not found");

  // A real file, decoded by gdk-pixbuf: 3 x 2 of pure blue, opaque.
  const auto png = home_.root() / "blue.png";
  SpawnOptions convert;
  convert.argv = {"convert", "-size", "3x2", "xc:#0000ff", png.string()};
  auto tool = ChildProcess::spawn(convert);
  // The order matters: tool is checked before it is dereferenced, the first wait gives convert up
  // to 20 s, and the second only reads the status of a process that has already ended.
  ASSERT_TRUE(tool && tool->wait_for(20s) && tool->wait_for(0s)->exited_with(0)) << "convert failed";
  const json file = ok("plugin:image|from_path", {{"path", png.string()}});
  EXPECT_EQ(file["width"], 3);
  EXPECT_EQ(file["height"], 2);
  const json pixels = ok("plugin:image|rgba", {{"rid", file["rid"]}});
  // 3 x 2 pixels of 4 bytes make 24. Fatal, since the next check takes an iterator four places
  // past the start.
  ASSERT_EQ(pixels.size(), 24u);
  EXPECT_EQ(json(std::vector<json>(pixels.begin(), pixels.begin() + 4)), (json{0, 0, 255, 255}));

  EXPECT_THAT(error("plugin:image|from_path", {{"path", (home_.root() / "none.png").string()}}),
              HasSubstr("No such file or directory"));
  EXPECT_THAT(error("plugin:image|from_path", {{"path", "/etc/hostname"}}), HasSubstr("cannot read image"));
  // Reading this device would have no end, so the file type must be checked before the contents
  // are read.
  EXPECT_THAT(error("plugin:image|from_path", {{"path", "/dev/zero"}}), HasSubstr("not a regular file"));
}

// An image made by one document must be gone after a reload, although the page never closed it.
TEST_F(Modules, ResourcesGoWithTheirDocument) {
  const json made = ok("plugin:image|new", {{"rgba", {1, 2, 3, 4}}, {"width", 1}, {"height", 1}});
  EXPECT_EQ(ok("plugin:image|size", {{"rid", made["rid"]}}), (json{{"width", 1}, {"height", 1}}));
  // The flag lives on the old window object and a fresh document lacks it. Without it, the wait
  // below could be met by the old document, which is also complete.
  session_->execute("window.__gone = true; location.reload(); return true;");
  ASSERT_TRUE(wait_until(
      15s,
      [&] { return session_->execute("return !window.__gone && document.readyState === 'complete';") == true; },
      100ms));
  // The number is still known to the test, but it must not open the old image from the new
  // document.
  EXPECT_EQ(error("plugin:image|size", {{"rid", made["rid"]}}), "resource id " + made["rid"].dump() + " not found");
}

// Each call breaks one thing, such as a missing field, a wrong type or a wrong length, and the
// exact text must name it. The getter at the end shows that the shell still answers after all of
// them.
TEST_F(Modules, BadPayloadsGetClearErrorsAndTheShellGoesOn) {
  EXPECT_EQ(error("plugin:window|inner_size", json::object()), "missing field `label`");
  EXPECT_EQ(error("plugin:window|inner_size", {{"label", 7}}),
            "invalid type: integer, expected a string (field `label`)");
  EXPECT_EQ(error("plugin:window|inner_size", {{"label", "other"}}), "window `other` not found");
  EXPECT_EQ(error("plugin:image|new", {{"rgba", "red"}, {"width", 1}, {"height", 1}}),
            "invalid type: string, expected a sequence of u8 (field `rgba`)");
  EXPECT_EQ(error("plugin:image|new", {{"rgba", {1, 2, 3, 4}}, {"width", "1"}, {"height", 1}}),
            "invalid type: string, expected u32 (field `width`)");
  // One pixel needs 1 x 1 x 4 = 4 bytes and only 3 are sent.
  EXPECT_EQ(error("plugin:image|new", {{"rgba", {1, 2, 3}}, {"width", 1}, {"height", 1}}),
            "RGBA data of 3 bytes does not match a 1 x 1 image (4 bytes expected)");
  // The expected text is 26 characters long; whatever follows it in the message is left open.
  EXPECT_EQ(error("plugin:menu|new", {{"kind", "Gadget"}}).substr(0, 26), "unknown menu kind `Gadget`");
  // The payload here is a bare string, not an object with fields.
  EXPECT_EQ(error("plugin:path|join", "a/b"), "invalid type: string, expected a map of arguments");
  // An array is posted as raw bytes by the page side.
  EXPECT_EQ(error("plugin:path|join", json::array({1, 2})),
            "invalid type: byte array, expected a map of arguments");
  EXPECT_EQ(ok("plugin:window|title", kMain), kProductName);
}

TEST_F(Modules, ShippedPolicyRefusesWhatTheDefaultSetsLeaveOut) {
  // The label names the real window, so only the policy stands in the way. If the policy let this
  // through, error() would fail the test.
  EXPECT_EQ(error("plugin:window|destroy", kMain), "Command plugin:window|destroy not allowed by ACL");
  EXPECT_EQ(error("plugin:window|start_dragging", kMain),
            "Command plugin:window|start_dragging not allowed by ACL");
  EXPECT_EQ(error("plugin:webview|set_webview_zoom", {{"value", 2}}),
            "Command plugin:webview|set_webview_zoom not allowed by ACL");
}

TEST_F(Modules, RemotePageIsRefusedTheSameCalls) {
  // Replaces the local page that start() left open. The later calls run in this page, so the wait
  // must confirm the address first.
  session_->navigate(standin_->url("/"));
  ASSERT_TRUE(session_->wait_for_url([&](const std::string& at) { return at == standin_->url("/"); }, 15s));
  // Other tests get each of these commands answered from the local page with similar payloads, so
  // a refusal here comes from the page's origin and not from the command or its arguments.
  for (const auto& [command, payload] : std::vector<std::pair<std::string, json>>{
           {"plugin:window|inner_size", kMain},
           {"plugin:app|version", json::object()},
           {"plugin:image|new", {{"rgba", {0, 0, 0, 0}}, {"width", 1}, {"height", 1}}},
           {"plugin:menu|new", {{"kind", "Menu"}}},
           {"plugin:path|join", {{"paths", {"a"}}}},
           {"plugin:window|internal_toggle_maximize", kMain}}) {
    EXPECT_EQ(error(command, payload), "Command " + command + " not allowed by ACL");
  }
}

TEST_F(Modules, AnEmittedEventReachesAListenerOfThePage) {
  // Must come before the emit, or the event would have no listener to reach.
  ASSERT_TRUE(listen("probe-event").is_number()) << "listen failed";
  EXPECT_EQ(ok("plugin:event|emit", {{"event", "probe-event"}, {"payload", {{"n", 1}}}}), nullptr);
  // The emit may be answered before the page's handler has run, hence a wait. The exact comparison
  // after it also rules out a second delivery.
  ASSERT_TRUE(wait_seen("probe-event", 1));
  EXPECT_EQ(seen("probe-event"), json::array({{{"n", 1}}}));
}

TEST_F(Modules, PopupMenuItemReachesThePage) {
  // Items are passed to the menu by resource id, so the item has to be made first.
  const json item =
      ok("plugin:menu|new", {{"kind", "MenuItem"}, {"options", {{"id", "probe-item"}, {"text", "Probar"}}}});
  const json menu = ok("plugin:menu|new", {{"kind", "Menu"}, {"options", {{"items", {item["rid"]}}}}});
  ASSERT_TRUE(listen("shell://menu-event").is_number());
  auto geometry = probe_->geometry(shell_window());
  ASSERT_TRUE(geometry);
  // Well inside the shell's window, measured from its top left corner in screen coordinates.
  const int x = geometry->x + 300, y = geometry->y + 200;
  ASSERT_TRUE(probe_->move_pointer(x, y));
  // The reply has to come while the menu is still open, since the clicks that choose the item only
  // start after it.
  EXPECT_EQ(ok("plugin:menu|popup", {{"rid", menu["rid"]}}), nullptr);
  // The menu opens below and right of the pointer; its one item is there. A
  // click before it is mapped would only close it, so retry until it lands.
  ASSERT_TRUE(wait_until(
      10s,
      [&] {
        (void)probe_->click(x + 30, y + 14, 1);
        return !seen("shell://menu-event").empty();
      },
      200ms))
      << "no menu event";
  // The whole list is compared: retried clicks must not add a second event.
  EXPECT_EQ(seen("shell://menu-event"), json::array({{{"id", "probe-item"}}}));
}

TEST_F(Modules, ToggleMaximizeMaximisesAndRestoresUnderAWindowManager) {
  // Maximising under X11 is a request that a window manager carries out, so one must be running
  // and have framed the window.
  start_window_manager();
  EXPECT_EQ(ok("plugin:window|internal_toggle_maximize", kMain), nullptr);
  ASSERT_TRUE(wait_until(
      10s, [&] { return ok("plugin:window|is_maximized", kMain) == true; }, 100ms));
  // Only a lower bound, because the frame's share of the 1920 pixel screen is up to the window
  // manager.
  EXPECT_GT(ok("plugin:window|inner_size", kMain)["width"].get<int>(), 1200);
  EXPECT_EQ(ok("plugin:window|internal_toggle_maximize", kMain), nullptr);
  ASSERT_TRUE(wait_until(
      10s, [&] { return ok("plugin:window|is_maximized", kMain) == false; }, 100ms));
  // The size can lag behind the maximised flag, so it gets a wait of its own.
  ASSERT_TRUE(wait_until(
      10s,
      [&] {
        return ok("plugin:window|inner_size", kMain) == json{{"width", 1200}, {"height", 820}};
      },
      100ms));
}

TEST_F(ModulesWithTestGrant, CloseRequestedListenerHoldsTheCloseUntilDestroy) {
  const XWindowId window = shell_window();
  ASSERT_TRUE(listen("shell://close-requested").is_number());
  // Asks for a close as a window manager's close button would, through a message to the client;
  // the window is not destroyed by this.
  ASSERT_TRUE(probe_->send_delete_window(window));
  ASSERT_TRUE(wait_seen("shell://close-requested", 1));
  EXPECT_TRUE(probe_->is_mapped(window)) << "the listener holds the close";
  EXPECT_EQ(ok("plugin:window|title", kMain), kProductName);

  // Read now, because the window's properties disappear with the window.
  auto pid = probe_->pid(window);
  ASSERT_TRUE(pid);
  // Not waited for: the page goes with the window, and the driver may report
  // the script as failed when its page vanishes first.
  try {
    // A lost page is no failure here; success is judged from outside, by the X11 window and the
    // process.
    session_->execute("window.__SHELL_INTERNALS__.invoke('plugin:window|destroy', {label: 'main'}); return true;");
  } catch (const WebDriverError&) {
  }
  EXPECT_TRUE(probe_->wait_gone(window, 10s));
  // Signal 0 delivers nothing and only tests that the process exists. A zombie still counts as
  // existing, so the shell must also have been reaped.
  EXPECT_TRUE(wait_until(
      10s, [&] { return kill(*pid, 0) != 0; }, 50ms))
      << "the last window gone ends the shell";
}

TEST_F(ModulesWithTestGrant, StartDraggingMovesTheWindowWithThePointer) {
  // No button is down yet, so the call passes the access check and fails on its own condition.
  EXPECT_EQ(error("plugin:window|start_dragging", kMain), "no mouse button is held down in window `main`");
  start_window_manager();
  const XWindowId window = shell_window();
  // Taken after the window manager has framed the window, since framing may move it and spoil the
  // comparison below.
  auto before = probe_->geometry(window);
  ASSERT_TRUE(before);
  const int x = before->x + 400, y = before->y + 300;
  ASSERT_TRUE(probe_->move_pointer(x, y));
  // Held down through the whole drag and released only at the end.
  ASSERT_TRUE(probe_->press(1, true));
  // The press reaches the shell over X, the call over the driver and the
  // page: under load the call can come first and find no button held.
  nlohmann::json reply;
  EXPECT_TRUE(wait_until(
      10s,
      [&] {
        reply = invoke(*session_, "plugin:window|start_dragging", kMain);
        return reply.contains("ok");
      },
      50ms))
      << reply.dump();
  // The default tells a missing ok from an ok that holds null; only the latter passes.
  EXPECT_EQ(reply.value("ok", nlohmann::json("missing")), nullptr);
  // Ten steps of 12 and 8 pixels end 120 right of and 80 below the start.
  for (int step = 1; step <= 10; ++step) ASSERT_TRUE(probe_->move_pointer(x + 12 * step, y + 8 * step));
  // The window manager takes the pointer only once it has read the request:
  // under load the first steps can come before that, so the pointer is
  // nudged at its end point until the window has followed it there.
  EXPECT_TRUE(wait_until(
      10s,
      [&] {
        auto after = probe_->geometry(window);
        // The window must have moved by exactly the pointer's 120 and 80. Otherwise the pointer
        // goes one pixel aside and back, as a move to the place it is already at would produce no
        // motion.
        if (after && after->x == before->x + 120 && after->y == before->y + 80) return true;
        (void)probe_->move_pointer(x + 121, y + 80);
        (void)probe_->move_pointer(x + 120, y + 80);
        return false;
      },
      50ms))
      << "the window did not follow the pointer";
  // Button state belongs to the X server, so a press left down would outlast this window.
  ASSERT_TRUE(probe_->press(1, false));
}

}  // namespace
}  // namespace orvalis::e2e
