// The modules' command tables, driven through Module::handle as the bridge
// drives them, for the commands that need no display.
#include <gtest/gtest.h>

#include <glib.h>

#include <algorithm>

#include "bridge/command_catalog.hpp"
#include "modules/core_module.hpp"
#include "modules/core_modules.hpp"
#include "src/shell_context.hpp"

namespace orvalis {
namespace {

using nlohmann::json;

// A window host with nothing in it: the lookups return null and the label list is empty, so
// commands that need a view end in their not-found error.
class NoWindows final : public WindowHost {
 public:
  std::vector<std::string> window_labels() const override { return {}; }
  ShellWindow* find_window(std::string_view) const override { return nullptr; }
  const WindowDefinition* find_definition(std::string_view) const override { return nullptr; }
};

// Stores the delivered reply in the caller's optional, which stays empty if nothing is delivered.
class RecordingSink final : public ReplySink {
 public:
  explicit RecordingSink(std::optional<BridgeReply>& out) : out_(out) {}
  void deliver(BridgeReply reply) override { out_ = std::move(reply); }

 private:
  // A reference, so the optional has to outlive the sink.
  std::optional<BridgeReply>& out_;
};

// Builds the core modules over an assembled shell context and an empty window host before each
// test. Tests go through call, mostly by way of ok and error, which fail the test when the reply
// is of the other kind.
class ModuleTables : public ::testing::Test {
 protected:
  // The modules run on the main thread, which owns the main context (a reply
  // settled elsewhere is queued to it).
  void SetUp() override {
    ASSERT_TRUE(g_main_context_acquire(g_main_context_default()));
    auto assembled = assemble_context();
    ASSERT_TRUE(assembled);
    context_ = std::make_unique<ShellContext>(std::move(*assembled));
    // Comes last because it dereferences context_, which is null until the line above.
    modules_ = make_core_modules(CoreModuleServices{bridge_, windows_, *context_, environment_});
  }
  void TearDown() override { g_main_context_release(g_main_context_default()); }

  // The name has to be that of a registered module, since the search result is dereferenced at
  // once.
  Module& module(std::string_view name) {
    auto it = std::ranges::find_if(modules_, [name](const auto& m) { return m->name() == name; });
    return **it;
  }

  // Calls the command and returns its reply; fails the test if the command
  // was declined or left its reply unsettled.
  BridgeReply call(std::string_view module_name, std::string command, CallBody payload, DocumentId document = 1) {
    // Declared before the invocation, so it outlives the sink that writes into it.
    std::optional<BridgeReply> out;
    Invocation invocation{std::move(command),
                          std::move(payload),
                          {},
                          {},
                          "main",
                          "main",
                          document,
                          Reply(std::make_unique<RecordingSink>(out))};
    EXPECT_TRUE(module(module_name).handle(invocation)) << invocation.command << " declined";
    EXPECT_FALSE(invocation.reply) << invocation.command << " left its reply unsettled";
    // With nothing delivered, an error stands in, so ok reports a failure instead of reading an
    // empty optional.
    return out.value_or(ErrorValue{"no reply"});
  }

  // Runs a command that should succeed and returns its reply parsed from JSON text. Raw byte
  // replies do not fit, as std::get would throw; those go through call directly.
  json ok(std::string_view module_name, std::string command, json payload, DocumentId document = 1) {
    // The command is copied, not moved, because the failure message below still needs it.
    BridgeReply reply = call(module_name, command, std::move(payload), document);
    if (const auto* error = std::get_if<ErrorValue>(&reply)) {
      ADD_FAILURE() << command << ": " << error->value.dump();
      // The failure is already recorded, so this null cannot make a test pass, even where null is
      // the expected answer.
      return nullptr;
    }
    return json::parse(std::get<OkJson>(reply).text);
  }

  // Runs a command that should be refused and returns its message. The error value has to be a
  // JSON string, or get throws.
  std::string error(std::string_view module_name, std::string command, CallBody payload, DocumentId document = 1) {
    BridgeReply reply = call(module_name, command, std::move(payload), document);
    const auto* e = std::get_if<ErrorValue>(&reply);
    if (!e) {
      ADD_FAILURE() << command << " succeeded";
      return {};
    }
    return e->value.get<std::string>();
  }

  NoWindows windows_;
  EnvironmentRecord environment_;
  Bridge bridge_{"key", PermissionPolicy{}, 2};
  std::unique_ptr<ShellContext> context_;
  // Declared last, so destroyed first, while the bridge, windows, context and environment handed
  // to the modules still exist.
  std::vector<std::unique_ptr<Module>> modules_;
};

// Checks the module order, then that the commands the catalog grants have handlers. The check runs
// one way: a handler the catalog does not grant goes unnoticed.
TEST_F(ModuleTables, RegistrationOrderAndEveryGrantedCommandHandled) {
  std::vector<std::string_view> names;
  for (const auto& m : modules_) names.push_back(m->name());
  EXPECT_EQ(names, (std::vector<std::string_view>{"path", "event", "window", "webview", "app", "resources", "image",
                                                  "menu"}));
  for (const ModuleCommands& entry : command_catalog()) {
    if (entry.name == "event" || entry.name == "tray") continue;  // the bridge's module; no tray here
    // The command list is read through CoreModule, so a catalog entry backed by another kind of
    // module ends the test here.
    auto* core = dynamic_cast<CoreModule*>(&module(entry.name));
    ASSERT_NE(core, nullptr) << entry.name;
    for (std::string_view command : entry.granted)
      EXPECT_NE(std::ranges::find(core->commands(), command), core->commands().end())
          << entry.name << "|" << command << " has no handler";
    if (entry.name != "window") {
      EXPECT_TRUE(core->init()) << entry.name;
    }  // the window module hooks the toolkit
  }
  // An unknown command is declined by returning false; the reply is empty because no answer is
  // expected.
  Invocation unknown{"no_such_command", json::object(), {}, {}, "main", "main", 1, Reply()};
  EXPECT_FALSE(module("path").handle(unknown));
}

// Bad arguments must come back as error replies to a handled command, not as a declined call; call
// checks that for each line here.
TEST_F(ModuleTables, PayloadErrorsAreReplies) {
  EXPECT_EQ(error("path", "normalize", json::object()), "missing field `path`");
  EXPECT_EQ(error("path", "join", json{{"paths", "a"}}),
            "invalid type: string, expected a sequence of strings (field `paths`)");
  EXPECT_EQ(error("path", "basename", json::array()), "invalid type: sequence, expected a map of arguments");
  EXPECT_EQ(error("image", "size", json{{"rid", "1"}}), "invalid type: string, expected u32 (field `rid`)");
  // Only the first 30 characters are compared, ending at the `e` after the comma, so the rest of
  // the message is not pinned.
  EXPECT_EQ(error("path", "resolve_directory", json{{"directory", "Nowhere"}}).substr(0, 30),
            "unknown directory `Nowhere`, e");
  // The options are present but empty, so the error names the field missing inside them.
  EXPECT_EQ(error("menu", "new", json{{"kind", "MenuItem"}, {"options", json::object()}}), "missing field `text`");
  EXPECT_EQ(error("app", "remove_listener", json{{"event", "x"}, {"handler", 3}}),
            "no listener 3 is registered for event `x`");
  EXPECT_EQ(error("webview", "set_webview_zoom", json::object()), "missing field `value`");
  // The integer 0 is reported as 0.0, having become a floating-point number before the message is
  // made.
  EXPECT_EQ(error("webview", "set_webview_zoom", json{{"value", 0}}), "zoom level 0.0 is not a positive number");
  EXPECT_EQ(error("webview", "set_webview_zoom", json{{"value", -1.5}}),
            "zoom level -1.5 is not a positive number");
  // Without a label the calling view ("main" here, and no window has it).
  EXPECT_EQ(error("webview", "set_webview_zoom", json{{"value", 2}}), "webview `main` not found");
}

TEST_F(ModuleTables, PathAndApp) {
  // Joined, the parts read /a/b/../c, and `b/..` cancels out.
  EXPECT_EQ(ok("path", "join", {{"paths", {"/a", "b/../c"}}}), "/a/c");
  EXPECT_EQ(ok("path", "basename", {{"path", "/x/y.txt"}, {"ext", ".txt"}}), "y");
  EXPECT_EQ(ok("path", "is_absolute", {{"path", "rel"}}), false);
  EXPECT_EQ(ok("app", "name", nullptr), "Tramonte Orvalis");
  EXPECT_EQ(ok("app", "version", nullptr), "2.3.1");
  EXPECT_EQ(ok("app", "identifier", nullptr), context_->config.identifier);
  // Null while the environment record names no appimage.
  EXPECT_EQ(ok("app", "bundle_type", nullptr), nullptr);
  // The record is read when asked: the shell fills it after making the modules.
  environment_.appimage = "/tmp/.mount_x/app.AppImage";
  EXPECT_EQ(ok("app", "bundle_type", nullptr), "appimage");
  EXPECT_EQ(ok("app", "register_listener", {{"event", "x"}, {"handler", 3}}), nullptr);
  EXPECT_EQ(ok("app", "remove_listener", {{"event", "x"}, {"handler", 3}}), nullptr);
}

// Follows image resources through creation, reading and release. Ids are scoped to the document
// that made them, and the helpers use document 1 unless told otherwise.
TEST_F(ModuleTables, ImagesLiveInTheirDocument) {
  // Two pixels by one, at four bytes each, need exactly the 8 bytes given.
  const json made = ok("image", "new", {{"rgba", {1, 2, 3, 4, 5, 6, 7, 8}}, {"width", 2}, {"height", 1}});
  EXPECT_EQ(made["width"], 2);
  const std::uint32_t rid = made["rid"];
  EXPECT_EQ(ok("image", "size", {{"rid", rid}}), (json{{"width", 2}, {"height", 1}}));
  // The pixels come back as raw bytes, not JSON, so ok cannot be used.
  BridgeReply rgba = call("image", "rgba", json{{"rid", rid}});
  ASSERT_TRUE(std::holds_alternative<OkRaw>(rgba));
  EXPECT_EQ(std::get<OkRaw>(rgba).bytes, (RawBytes{1, 2, 3, 4, 5, 6, 7, 8}));
  // Document 2 gets the same message as for an id that does not exist.
  EXPECT_EQ(error("image", "size", json{{"rid", rid}}, 2), "resource id " + std::to_string(rid) + " not found");
  EXPECT_EQ(error("image", "new", json{{"rgba", {1, 2, 3}}, {"width", 1}, {"height", 1}}),
            "RGBA data of 3 bytes does not match a 1 x 1 image (4 bytes expected)");
  EXPECT_EQ(error("image", "from_bytes", RawBytes{'n', 'o', 't'}).substr(0, 40),
            "the bytes are not an image that can be r");

  // The resources module is told, yet the image module loses the id, because both work on the same
  // resources.
  module("resources").document_gone(1);
  EXPECT_EQ(error("image", "size", json{{"rid", rid}}), "resource id " + std::to_string(rid) + " not found");
  const std::uint32_t again = ok("image", "new", {{"rgba", {0, 0, 0, 0}}, {"width", 1}, {"height", 1}})["rid"];
  EXPECT_EQ(ok("resources", "close", {{"rid", again}}), nullptr);
  // A second close is an error, not a silent success.
  EXPECT_EQ(error("resources", "close", json{{"rid", again}}),
            "resource id " + std::to_string(again) + " not found");
}

// Builds a tree in which menu holds sub and check, and sub holds item, then reads, edits and
// removes entries. Commands refer to entries by rid; `save` is an id the caller chose, used only
// by the get lookup.
TEST_F(ModuleTables, MenuObjects) {
  const json item = ok("menu", "new", {{"kind", "MenuItem"}, {"options", {{"id", "save"}, {"text", "Guardar"}}}});
  const json check = ok("menu", "new", {{"kind", "Check"}, {"options", {{"text", "Ver"}, {"checked", true}}}});
  const json sub =
      ok("menu", "new", {{"kind", "Submenu"}, {"options", {{"text", "Archivo"}, {"items", {item["rid"]}}}}});
  const json menu = ok("menu", "new", {{"kind", "Menu"}});
  EXPECT_EQ(ok("menu", "append", {{"rid", menu["rid"]}, {"items", {sub["rid"], check["rid"]}}}), nullptr);

  const json items = ok("menu", "items", {{"rid", menu["rid"]}});
  ASSERT_EQ(items.size(), 2u);
  // Listing gives back the rid already handed out for the submenu, not a new one.
  EXPECT_EQ(items[0]["rid"], sub["rid"]);
  EXPECT_EQ(items[1]["kind"], "Check");
  // `save` sits inside sub, not directly in menu, so the search has to descend into submenus.
  EXPECT_EQ(ok("menu", "get", {{"rid", menu["rid"]}, {"id", "save"}})["rid"], item["rid"]);
  EXPECT_EQ(ok("menu", "get", {{"rid", menu["rid"]}, {"id", "nope"}}), nullptr);

  EXPECT_EQ(ok("menu", "set_text", {{"rid", item["rid"]}, {"text", "Guardar todo"}}), nullptr);
  EXPECT_EQ(ok("menu", "text", {{"rid", item["rid"]}}), "Guardar todo");
  EXPECT_EQ(ok("menu", "is_checked", {{"rid", check["rid"]}}), true);
  EXPECT_EQ(ok("menu", "set_enabled", {{"rid", item["rid"]}, {"enabled", false}}), nullptr);
  EXPECT_EQ(ok("menu", "is_enabled", {{"rid", item["rid"]}}), false);

  // Refusals that keep the menus whole.
  const std::string menu_rid = std::to_string(menu["rid"].get<int>());
  EXPECT_EQ(error("menu", "append", json{{"rid", sub["rid"]}, {"items", {menu["rid"]}}}),
            "a menu cannot be an item of another; use a submenu");
  // The offending entry comes second, so the next check shows that the entry before it is not
  // added either: sub keeps its 1 item.
  EXPECT_EQ(error("menu", "append", json{{"rid", sub["rid"]}, {"items", {item["rid"], sub["rid"]}}}),
            "a submenu cannot contain itself");
  EXPECT_EQ(ok("menu", "items", {{"rid", sub["rid"]}}).size(), 1u) << "a refused append adds nothing";
  EXPECT_EQ(error("menu", "insert", json{{"rid", menu["rid"]}, {"items", {item["rid"]}}, {"position", 9}}),
            "position 9 is past the end of the menu (2 items)");
  EXPECT_EQ(
      error("menu", "is_checked", json{{"rid", item["rid"]}}),
      "resource id " + std::to_string(item["rid"].get<int>()) + " is a menu item, which has no checked state");
  EXPECT_EQ(error("menu", "text", json{{"rid", menu["rid"]}}),
            "resource id " + menu_rid + " is a menu, which has no text");
  // Leaving the accelerator out is an error, not a request to clear it.
  EXPECT_EQ(error("menu", "set_accelerator", json{{"rid", item["rid"]}}), "missing field `accelerator`");

  EXPECT_EQ(ok("menu", "remove_at", {{"rid", menu["rid"]}, {"position", 0}})["id"], sub["id"]);
  // One entry is left, so position 5 matches nothing; the answer is null, where insert refuses
  // such a position with an error.
  EXPECT_EQ(ok("menu", "remove_at", {{"rid", menu["rid"]}, {"position", 5}}), nullptr);
  EXPECT_EQ(ok("menu", "remove", {{"rid", menu["rid"]}, {"item", check["rid"]}}), nullptr);
  EXPECT_EQ(ok("menu", "items", {{"rid", menu["rid"]}}), json::array());
  EXPECT_EQ(ok("menu", "items", {{"rid", ok("menu", "create_default", nullptr)["rid"]}}).size(), 2u);
}

}  // namespace
}  // namespace orvalis
