/*
 * Serves the page's menu commands on trees of plain `MenuEntry` objects, which the page addresses
 * by resource id. A handler turns the ids in its arguments into shared entries, checks that their
 * kind fits the command, reads or changes the tree, and answers with JSON or an error. Menu bars
 * are toolkit copies of these trees, so a handler that changes an entry ends with
 * `bars.refresh()`. A popup is filled from its tree at each showing. The handlers share one
 * `MenuState`, which the module owns and which therefore has to live as long as the command table.
 */
#include "modules/menu_module.hpp"

#include <gtk/gtk.h>

#include "bridge/command_catalog.hpp"
#include "modules/core_module.hpp"
#include "modules/gdk_facts.hpp"
#include "modules/menu_accelerator.hpp"
#include "modules/menu_bars.hpp"
#include "modules/menu_builder.hpp"
#include "support/main_thread.hpp"
#include "support/signal_connection.hpp"
#include "window/shell_window.hpp"

namespace orvalis {

namespace {

struct MenuState {
  MenuState(std::shared_ptr<ResourceTable> table, WindowHost& host, EventSink& events)
      : resources(std::move(table)), windows(host), builder(host, events), bars(host, builder) {}
  std::shared_ptr<ResourceTable> resources;
  WindowHost& windows;
  // Has to stay declared before `bars`, which is constructed from it: members are built in
  // declaration order and destroyed in reverse, so the builder is ready before the bars and
  // outlives them.
  MenuBuilder builder;
  MenuBars bars;
  // Number for the next generated id, the first being `menu-1`. It only goes up, so generated ids
  // do not repeat within one module, even after their entries are gone.
  std::uint64_t next_id = 1;
};

// Adds two things to the plain command table: ownership of the state that the handlers refer to,
// and word to the menu bars when a document ends.
class MenuModule final : public CoreModule {
 public:
  MenuModule(Table table, std::shared_ptr<MenuState> state)
      : CoreModule(std::string(module_name(ShellModule::kMenu)), std::move(table)), state_(std::move(state)) {}
  // The bars learn which document set a menu from `set_as_window_menu` and `set_as_app_menu`,
  // which hand over `call.document`; this call is the other end of that, made with the same kind
  // of id.
  void document_gone(DocumentId document) override { state_->bars.document_gone(document); }

 private:
  // Keeps alive the `MenuState` that the handlers captured by reference; without this share it
  // would be destroyed when `make_menu_module` returns.
  std::shared_ptr<MenuState> state_;
};

using Entry = std::shared_ptr<MenuEntry>;

// Finds the entry whose resource id stands in `field`, looked up for the calling document. A
// missing or malformed field and an id that is no menu object both come back as errors, so callers
// can dereference a success without another check.
Result<Entry> entry_arg(const MenuState& state, const Arguments& args, Invocation& call, std::string_view field) {
  auto rid = args.u32(field);
  if (!rid) return std::unexpected(rid.error());
  return state.resources->get_as<MenuEntry>(call.document, *rid, "a menu object");
}

// Like `entry_arg` on `rid`, but accepts just the kinds that hold items, Menu and Submenu.
// Handlers that touch `items` go through here. The error text can dereference `args.u32("rid")`
// unchecked because `entry_arg` has already read that field with success.
Result<Entry> menu_arg(const MenuState& state, const Arguments& args, Invocation& call) {
  auto entry = entry_arg(state, args, call, "rid");
  if (!entry) return entry;
  if (!(*entry)->has_items())
    return fail("resource id " + std::to_string(*args.u32("rid")) + " is a " + std::string((*entry)->kind()) +
                ", not a menu or submenu");
  return entry;
}

// The form in which an entry is handed to the page. `make_entry` and `default_menu` do not
// register what they build, so for a new entry `id_for` here is its first contact with the
// resource table.
nlohmann::json describe(MenuState& state, DocumentId document, const Entry& entry) {
  return {{"rid", state.resources->id_for(document, entry)},
          {"id", entry->id()},
          {"kind", std::string(menu_kind_name(entry->menu_kind()))}};
}

// Resolves the whole `items` list, in order, before the caller changes anything: one bad id fails
// the command while the menu is still untouched. Whether an entry may go into a given menu is left
// to `MenuEntry::insert`.
Result<std::vector<Entry>> item_list(const MenuState& state, const Arguments& args, Invocation& call) {
  auto rids = args.u32_list("items");
  if (!rids) return std::unexpected(rids.error());
  std::vector<Entry> items;
  for (std::uint32_t rid : *rids) {
    auto item = state.resources->get_as<MenuEntry>(call.document, rid, "a menu object");
    if (!item) return std::unexpected(item.error());
    items.push_back(*item);
  }
  return items;
}

// Checks in two stages: `parse_accelerator` judges the page's notation, then GTK is asked whether
// it knows the key. No accelerator at all counts as valid, which `set_accelerator` relies on to
// clear one.
Result<void> check_accelerator(const std::optional<std::string>& accelerator) {
  if (!accelerator) return {};
  auto parsed = parse_accelerator(*accelerator);
  if (!parsed) return std::unexpected(parsed.error());
  guint key = 0;
  GdkModifierType mods{};
  gtk_accelerator_parse(parsed->toolkit_text().c_str(), &key, &mods);
  // `gtk_accelerator_parse` returns no status; it reports failure by setting the key to 0.
  if (key == 0) return fail("invalid accelerator `" + *accelerator + "`: the toolkit knows no such key");
  return {};
}

// Builds an entry from `kind` and `options`, checking as it goes. The entry is a local object
// until it is returned, so an error at any step just drops it and needs no undoing. The page sees
// it once the caller passes it to `describe`.
Result<Entry> make_entry(MenuState& state, const Arguments& args, Invocation& call) {
  auto kind_name = args.string("kind");
  if (!kind_name) return std::unexpected(kind_name.error());
  auto kind = menu_kind_from_name(*kind_name);
  if (!kind)
    return fail("unknown menu kind `" + *kind_name +
                "`, expected one of Menu, Submenu, MenuItem, Check, Icon, Predefined");
  auto given = args.optional_object("options");
  if (!given) return std::unexpected(given.error());
  // Left-out options are read as an empty object, so the checks below decide what each kind needs:
  // a Menu can be made with none, while a MenuItem then fails for want of `text` and a Predefined
  // for want of `item`.
  const Arguments options = given->value_or(Arguments(nlohmann::json::object()));

  auto id = options.optional_string("id");
  if (!id) return std::unexpected(id.error());
  // The fallback is computed even when the page gives an id, so the counter moves on regardless:
  // after a first entry named `file`, the next generated id is `menu-2`.
  auto entry = std::make_shared<MenuEntry>(*kind, id->value_or("menu-" + std::to_string(state.next_id++)));

  // Has to come before the `has_text` test below, which depends on `predefined`. That field starts
  // as Separator, so an Undo item tested too early would pass for a separator and lose its text.
  if (*kind == MenuKind::Predefined) {
    auto item_name = options.string("item");
    if (!item_name) return std::unexpected(item_name.error());
    auto item = predefined_from_name(*item_name);
    if (!item) return fail("unknown predefined item `" + *item_name + "`");
    entry->predefined = *item;
    entry->text = predefined_default_text(*item);
  }
  // Text given by the page replaces a built-in item's default; other kinds with text must bring
  // their own. A Menu or a separator skips this block, so a `text` option on one is not read.
  if (entry->has_text()) {
    auto text = options.optional_string("text");
    if (!text) return std::unexpected(text.error());
    if (*text)
      entry->text = **text;
    else if (*kind != MenuKind::Predefined)
      return fail("missing field `text`");
  }
  if (auto enabled = options.optional_boolean("enabled"); !enabled)
    return std::unexpected(enabled.error());
  else
    entry->enabled = enabled->value_or(true);
  if (*kind == MenuKind::Check) {
    auto checked = options.optional_boolean("checked");
    if (!checked) return std::unexpected(checked.error());
    entry->checked = checked->value_or(false);
  }
  if (auto accelerator = options.optional_string("accelerator"); !accelerator) {
    return std::unexpected(accelerator.error());
  } else if (*accelerator) {
    if (auto ok = check_accelerator(*accelerator); !ok) return std::unexpected(ok.error());
    entry->accelerator = *accelerator;
  }
  // The icon is optional, and without it the pointer stays null. A given id is resolved right away
  // and the entry holds a share of the image, which keeps the image alive for as long as the entry
  // uses it.
  if (*kind == MenuKind::Icon) {
    auto icon = options.optional_u32("icon");
    if (!icon) return std::unexpected(icon.error());
    if (*icon) {
      auto image = state.resources->get_as<ImageResource>(call.document, **icon, "an image");
      if (!image) return std::unexpected(image.error());
      entry->icon = *image;
    }
  }
  // The children come from `options`, not from the outer arguments, and are appended in the order
  // given. Going through `insert` applies the same nesting rules as the later commands do.
  if (entry->has_items() && options.has("items")) {
    auto items = item_list(state, options, call);
    if (!items) return std::unexpected(items.error());
    for (auto& item : *items)
      if (auto ok = entry->insert(entry->items.size(), item); !ok) return std::unexpected(ok.error());
  }
  return entry;
}

// Builds a fresh edit and window menu on each call. Ids are drawn in the order the code runs, and
// a braced list is evaluated left to right: on a new state the edit submenu is `menu-1`, its seven
// items `menu-2` to `menu-8`, the window submenu `menu-9`, its five items `menu-10` to `menu-14`
// and the menu itself `menu-15`.
Entry default_menu(MenuState& state) {
  auto next = [&state](MenuKind kind) {
    return std::make_shared<MenuEntry>(kind, "menu-" + std::to_string(state.next_id++));
  };
  auto predefined = [&](PredefinedItem item, const char* accelerator = nullptr) {
    auto entry = next(MenuKind::Predefined);
    entry->predefined = item;
    entry->text = predefined_default_text(item);
    // Stored without `check_accelerator`, since these are literals from the lists below; a new one
    // has to be in a notation that the check would accept.
    if (accelerator) entry->accelerator = accelerator;
    return entry;
  };
  auto edit = next(MenuKind::Submenu);
  edit->text = "Edición";
  edit->items = {predefined(PredefinedItem::Undo, "Ctrl+Z"),     predefined(PredefinedItem::Redo, "Ctrl+Shift+Z"),
                 predefined(PredefinedItem::Separator),          predefined(PredefinedItem::Cut, "Ctrl+X"),
                 predefined(PredefinedItem::Copy, "Ctrl+C"),     predefined(PredefinedItem::Paste, "Ctrl+V"),
                 predefined(PredefinedItem::SelectAll, "Ctrl+A")};
  auto window = next(MenuKind::Submenu);
  window->text = "Ventana";
  window->items = {predefined(PredefinedItem::Minimize), predefined(PredefinedItem::Maximize),
                   predefined(PredefinedItem::Fullscreen, "F11"), predefined(PredefinedItem::Separator),
                   predefined(PredefinedItem::CloseWindow)};
  auto menu = next(MenuKind::Menu);
  menu->items = {edit, window};
  return menu;
}

// A popup needs a trigger event; a bridge call arrives outside any, so one is
// made from the pointer's state over the window.
void popup_at(GtkWindow* window, GtkWidget* menu, std::optional<GdkRectangle> at) {
  // The window must be realized, or there is no GdkWindow to place the menu against; the `popup`
  // command checks this before calling.
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  // Without a pointer device these stay 0, which puts the menu at the window's top left corner
  // when the page gave no position.
  int px = 0, py = 0;
  if (pointer) gdk_window_get_device_position(gdk, pointer, &px, &py, nullptr);
  GdkEvent* trigger = gdk_event_new(GDK_BUTTON_PRESS);
  // `gdk_event_free` releases the event's window, so the event needs a reference of its own;
  // without it the free below would take one that belongs to the widget.
  trigger->button.window = GDK_WINDOW(g_object_ref(gdk));
  trigger->button.time = GDK_CURRENT_TIME;
  trigger->button.button = 3;
  trigger->button.x = px;
  trigger->button.y = py;
  // GTK takes the device to grab for the menu from the trigger event, so the made-up event has to
  // name one.
  if (pointer) gdk_event_set_device(trigger, pointer);
  // A position from the page is in the same window coordinates as the pointer's. The two gravities
  // put the menu's top left corner at the rectangle's bottom right: with the pointer at (40, 60)
  // that is (41, 61), unless GTK moves the menu to fit the screen.
  GdkRectangle rect = at.value_or(GdkRectangle{px, py, 1, 1});
  gtk_menu_popup_at_rect(GTK_MENU(menu), gdk, &rect, GDK_GRAVITY_SOUTH_EAST, GDK_GRAVITY_NORTH_WEST, trigger);
  gdk_event_free(trigger);
}

}  // namespace

std::unique_ptr<Module> make_menu_module(std::shared_ptr<ResourceTable> resources, WindowHost& windows,
                                         EventSink& events) {
  auto state = std::make_shared<MenuState>(std::move(resources), windows, events);
  // The handlers capture this reference instead of the shared pointer. It stays valid after the
  // pointer is moved into the module at the end, because the move leaves the `MenuState` itself
  // where it is.
  MenuState& s = *state;
  CoreModule::Table table;
  using J = Result<nlohmann::json>;

  table["new"] = json_command([&s](const Arguments& args, Invocation& call) -> J {
    auto entry = make_entry(s, args, call);
    if (!entry) return std::unexpected(entry.error());
    return describe(s, call.document, *entry);
  });
  table["create_default"] = json_command(
      [&s](const Arguments&, Invocation& call) -> J { return describe(s, call.document, default_menu(s)); });

  // Makes the three commands that add items, which differ only in `where`, the function giving the
  // first position. Menu, items and position are all settled before the first insertion, so an
  // error in the arguments changes nothing.
  auto inserter = [&s](std::function<Result<std::size_t>(const Arguments&, const MenuEntry&)> where) {
    return json_command([&s, where](const Arguments& args, Invocation& call) -> J {
      auto menu = menu_arg(s, args, call);
      if (!menu) return std::unexpected(menu.error());
      auto items = item_list(s, args, call);
      if (!items) return std::unexpected(items.error());
      auto position = where(args, **menu);
      if (!position) return std::unexpected(position.error());
      // All or nothing: a bad item leaves the menu as it was.
      auto before = (*menu)->items;
      // The position was read once, before the loop, and moves on by `i` to keep the given order:
      // adding A and B at 1 to a menu of X and Y gives X, A, B, Y. With a fixed position the new
      // items would end up reversed.
      for (std::size_t i = 0; i < items->size(); ++i) {
        if (auto ok = (*menu)->insert(*position + i, (*items)[i]); !ok) {
          (*menu)->items = std::move(before);
          return std::unexpected(ok.error());
        }
      }
      s.bars.refresh();
      return nullptr;
    });
  };
  table["append"] =
      inserter([](const Arguments&, const MenuEntry& menu) -> Result<std::size_t> { return menu.items.size(); });
  table["prepend"] = inserter([](const Arguments&, const MenuEntry&) -> Result<std::size_t> { return 0; });
  table["insert"] = inserter([](const Arguments& args, const MenuEntry&) -> Result<std::size_t> {
    auto position = args.u32("position");
    if (!position) return std::unexpected(position.error());
    return *position;
  });
  table["remove"] = json_command([&s](const Arguments& args, Invocation& call) -> J {
    auto menu = menu_arg(s, args, call);
    if (!menu) return std::unexpected(menu.error());
    auto item = entry_arg(s, args, call, "item");
    if (!item) return std::unexpected(item.error());
    auto& items = (*menu)->items;
    // Compares pointers, not ids, and looks at direct children only: an item inside a submenu has
    // to be removed from that submenu. Just the first match is erased.
    auto it = std::ranges::find(items, *item);
    if (it == items.end()) return fail("the item `" + (*item)->id() + "` is not in this menu");
    items.erase(it);
    s.bars.refresh();
    return nullptr;
  });
  table["remove_at"] = json_command([&s](const Arguments& args, Invocation& call) -> J {
    auto menu = menu_arg(s, args, call);
    if (!menu) return std::unexpected(menu.error());
    auto position = args.u32("position");
    if (!position) return std::unexpected(position.error());
    auto& items = (*menu)->items;
    // A position past the end is answered with null and not with an error, so an empty menu gives
    // null for any position.
    if (*position >= items.size()) return nullptr;
    // Takes its own share before the erase; a reference into the vector would no longer name this
    // entry afterwards, and `describe` still needs it.
    Entry removed = items[*position];
    items.erase(items.begin() + *position);
    s.bars.refresh();
    return describe(s, call.document, removed);
  });
  table["items"] = json_command([&s](const Arguments& args, Invocation& call) -> J {
    auto menu = menu_arg(s, args, call);
    if (!menu) return std::unexpected(menu.error());
    nlohmann::json out = nlohmann::json::array();
    for (const auto& item : (*menu)->items) out.push_back(describe(s, call.document, item));
    return out;
  });
  table["get"] = json_command([&s](const Arguments& args, Invocation& call) -> J {
    auto menu = menu_arg(s, args, call);
    if (!menu) return std::unexpected(menu.error());
    auto id = args.string("id");
    if (!id) return std::unexpected(id.error());
    // Searches the whole tree below the menu, not only its direct items, and the first match wins
    // when an id occurs twice. No match is answered with null.
    auto found = (*menu)->find(*id);
    if (!found) return nullptr;
    return describe(s, call.document, found);
  });

  // Shows the menu in the named window, or in the caller's if none is named, and answers without
  // waiting for a choice.
  table["popup"] = json_command([&s](const Arguments& args, Invocation& call) -> J {
    auto menu = menu_arg(s, args, call);
    if (!menu) return std::unexpected(menu.error());
    auto label = args.optional_string("window");
    if (!label) return std::unexpected(label.error());
    const std::string window_label = label->value_or(call.window_label);
    auto at = args.optional_object("at");
    if (!at) return std::unexpected(at.error());
    std::optional<GdkRectangle> rect;
    if (*at) {
      auto x = (*at)->number("x");
      if (!x) return std::unexpected(x.error());
      auto y = (*at)->number("y");
      if (!y) return std::unexpected(y.error());
      rect = GdkRectangle{static_cast<int>(*x), static_cast<int>(*y), 1, 1};
    }
    ShellWindow* window = s.windows.find_window(window_label);
    // An unrealized window is refused like an unknown one, because `popup_at` needs its GdkWindow.
    if (!window || !window->gtk_window() || !gtk_widget_get_window(GTK_WIDGET(window->gtk_window())))
      return fail("window `" + window_label + "` not found");
    GtkWidget* popup = gtk_menu_new();
    s.builder.fill(GTK_MENU_SHELL(popup), **menu, window_label, nullptr);
    // Ties the popup to the window as a child would be, so it is destroyed with the window if that
    // goes first.
    gtk_menu_attach_to_widget(GTK_MENU(popup), GTK_WIDGET(window->gtk_window()), nullptr);
    // Gone once closed; later, since the item's activation comes after the
    // menu's deactivation.
    connect_for_life<void(GtkMenuShell*)>(popup, "deactivate", [](GtkMenuShell* shell) {
      defer([widget = ref(GTK_WIDGET(shell))] { gtk_widget_destroy(widget.get()); });
    });
    // For a GtkMenu this shows the items but not the menu itself, which appears through
    // `popup_at`. Left out, the popup would have no visible items.
    gtk_widget_show_all(popup);
    popup_at(window->gtk_window(), popup, rect);
    return nullptr;
  });
  table["set_as_window_menu"] = json_command([&s](const Arguments& args, Invocation& call) -> J {
    auto menu = menu_arg(s, args, call);
    if (!menu) return std::unexpected(menu.error());
    auto label = args.optional_string("window");
    if (!label) return std::unexpected(label.error());
    const std::string window_label = label->value_or(call.window_label);
    // Checked here so that a mistyped label is an error for the page; the bars are given the
    // label, not the window.
    if (!s.windows.find_window(window_label)) return fail("window `" + window_label + "` not found");
    s.bars.set_window_menu(window_label, *menu, call.document);
    return nullptr;
  });
  table["set_as_app_menu"] = json_command([&s](const Arguments& args, Invocation& call) -> J {
    auto menu = menu_arg(s, args, call);
    if (!menu) return std::unexpected(menu.error());
    s.bars.set_app_menu(*menu, call.document);
    return nullptr;
  });
  // Menus of another desktop's application menu bar: nothing to set here.
  auto other_desktop = json_command([&s](const Arguments& args, Invocation& call) -> J {
    // The id is still checked, so a call with a wrong one fails here as it would in the other
    // commands.
    auto menu = menu_arg(s, args, call);
    if (!menu) return std::unexpected(menu.error());
    return nullptr;
  });
  table["set_as_windows_menu_for_nsapp"] = other_desktop;
  table["set_as_help_menu_for_nsapp"] = other_desktop;

  // Item properties. `need` says which entries have the property.
  auto property = [&s](std::function<bool(const MenuEntry&)> need, std::string_view what,
                       std::function<J(MenuEntry&, const Arguments&)> act) {
    // Wraps a getter or setter with the shared steps: find the entry, refuse a kind that lacks the
    // property, run `act`, refresh the bars. The refresh follows any success, a read included; a
    // failed `act` leaves the bars alone, so an `act` must check its arguments before it writes to
    // the entry.
    return json_command([&s, need, what = std::string(what), act](const Arguments& args, Invocation& call) -> J {
      auto entry = entry_arg(s, args, call, "rid");
      if (!entry) return std::unexpected(entry.error());
      if (!need(**entry))
        return fail("resource id " + std::to_string(*args.u32("rid")) + " is a " + std::string((*entry)->kind()) +
                    ", which has no " + what);
      auto result = act(**entry, args);
      if (result) s.bars.refresh();
      return result;
    });
  };
  auto texted = [](const MenuEntry& e) { return e.has_text(); };
  auto item = [](const MenuEntry& e) { return e.menu_kind() != MenuKind::Menu; };
  auto check = [](const MenuEntry& e) { return e.menu_kind() == MenuKind::Check; };
  auto icon = [](const MenuEntry& e) { return e.menu_kind() == MenuKind::Icon; };
  // Leaves MenuItem, Check, Icon and the built-in items other than the separator.
  auto accelerated = [](const MenuEntry& e) { return !e.has_items() && !e.is_separator(); };

  table["text"] = property(texted, "text", [](MenuEntry& e, const Arguments&) -> J { return e.text; });
  table["set_text"] = property(texted, "text", [](MenuEntry& e, const Arguments& args) -> J {
    auto text = args.string("text");
    if (!text) return std::unexpected(text.error());
    e.text = *text;
    return nullptr;
  });
  // Answers with the entry's own flag; a disabled submenu above it does not show here.
  table["is_enabled"] =
      property(item, "enabled state", [](MenuEntry& e, const Arguments&) -> J { return e.enabled; });
  table["set_enabled"] = property(item, "enabled state", [](MenuEntry& e, const Arguments& args) -> J {
    auto enabled = args.boolean("enabled");
    if (!enabled) return std::unexpected(enabled.error());
    e.enabled = *enabled;
    return nullptr;
  });
  table["is_checked"] =
      property(check, "checked state", [](MenuEntry& e, const Arguments&) -> J { return e.checked; });
  table["set_checked"] = property(check, "checked state", [](MenuEntry& e, const Arguments& args) -> J {
    auto checked = args.boolean("checked");
    if (!checked) return std::unexpected(checked.error());
    e.checked = *checked;
    return nullptr;
  });
  table["set_accelerator"] = property(accelerated, "accelerator", [](MenuEntry& e, const Arguments& args) -> J {
    // The field must be there, so that an empty value read below clears the accelerator by intent
    // and not because the page forgot it. `check_accelerator` lets the empty value through.
    if (auto present = args.require("accelerator"); !present) return std::unexpected(present.error());
    auto accelerator = args.optional_string("accelerator");
    if (!accelerator) return std::unexpected(accelerator.error());
    if (auto ok = check_accelerator(*accelerator); !ok) return std::unexpected(ok.error());
    e.accelerator = *accelerator;
    return nullptr;
  });
  // Written out instead of using `property`, whose `act` is not given the calling document, and
  // that is needed to look up the image. The steps and the error text are otherwise the same.
  table["set_icon"] = json_command([&s, icon](const Arguments& args, Invocation& call) -> J {
    auto entry = entry_arg(s, args, call, "rid");
    if (!entry) return std::unexpected(entry.error());
    if (!icon(**entry))
      return fail("resource id " + std::to_string(*args.u32("rid")) + " is a " + std::string((*entry)->kind()) +
                  ", which has no icon");
    if (auto present = args.require("icon"); !present) return std::unexpected(present.error());
    auto rid = args.optional_u32("icon");
    if (!rid) return std::unexpected(rid.error());
    // Stays null when no image is given, which removes the icon. The entry is assigned only after
    // the lookup, so a bad image id keeps the old icon.
    std::shared_ptr<const ImageResource> image;
    if (*rid) {
      auto found = s.resources->get_as<ImageResource>(call.document, **rid, "an image");
      if (!found) return std::unexpected(found.error());
      image = *found;
    }
    (*entry)->icon = std::move(image);
    s.bars.refresh();
    return nullptr;
  });
  return std::make_unique<MenuModule>(std::move(table), std::move(state));
}

}  // namespace orvalis
