/*
 * Fills a table from command name to handler and returns it as the module named "application".
 * Each handler takes its payload as JSON or raw bytes and answers through the call's reply, at
 * once except for the delayed echo, which carries the reply off to a thread of its own. The two
 * window readers join the table only when a window source is given, and they ask it anew on each
 * call, because the source may have nothing to give yet.
 */
#include "tests/e2e/shell_side/e2e_commands.hpp"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <webkit2/webkit2.h>

#include "bridge/table_module.hpp"
#include "support/http_message.hpp"
#include "window/find_bar.hpp"
#include "window/shell_window.hpp"

namespace orvalis {

std::unique_ptr<Module> make_e2e_commands(Bridge& bridge, std::string bridge_key,
                                          std::function<WindowHost*()> windows) {
  using nlohmann::json;
  TableModule::Table table;
  table["__e2e_echo"] = [](Invocation& call) {
    // The return matters: the std::get below would throw for a payload that holds bytes.
    if (auto* bytes = std::get_if<RawBytes>(&call.payload)) return call.reply.ok_raw(std::move(*bytes));
    call.reply.ok(std::get<json>(call.payload));
  };
  table["__e2e_received"] = [](Invocation& call) {
    const auto content_type = find_header(call.headers, "Content-Type");
    json report{{"contentType", content_type ? json(std::string(*content_type)) : json(nullptr)}};
    if (const auto* bytes = std::get_if<RawBytes>(&call.payload)) {
      report["kind"] = "raw";
      report["value"] = *bytes;
    } else {
      report["kind"] = "json";
      report["value"] = std::get<json>(call.payload);
    }
    call.reply.ok(report);
  };
  if (windows) {
    // Takes a copy of `windows`, because the zoom command below moves the original away; this
    // handler has to be made first.
    table["__e2e_window_keys"] = [windows](Invocation& call) {
      WindowHost* host = windows();
      ShellWindow* window = host ? host->find_window(call.window_label) : nullptr;
      if (!window || !window->web_view() || !window->find_bar()) return call.reply.error("no web view");
      WebKitWebView* view = window->web_view()->view();
      GtkWidget* focus = gtk_window_get_focus(window->gtk_window());
      std::string focused = "other";
      // The view counts only when it holds the focus itself, while the find bar counts through
      // whatever widget inside it has the focus. With no focus widget at all the answer stays
      // "other".
      if (focus == GTK_WIDGET(view))
        focused = "view";
      else if (focus && gtk_widget_is_ancestor(focus, window->find_bar()->widget()))
        focused = "find";
      call.reply.ok(json{
          {"findBar", {{"open", window->find_bar()->is_open()}, {"status", window->find_bar()->status_text()}}},
          {"focus", focused},
          {"loading", webkit_web_view_is_loading(view) != FALSE}});
    };
    table["__e2e_zoom_level"] = [windows = std::move(windows)](Invocation& call) {
      WindowHost* host = windows();
      ShellWindow* window = host ? host->find_window(call.window_label) : nullptr;
      if (!window || !window->web_view()) return call.reply.error("no web view");
      call.reply.ok(webkit_web_view_get_zoom_level(window->web_view()->view()));
    };
  }
  table["__e2e_echo_later"] = [](Invocation& call) {
    const json payload = std::get_if<json>(&call.payload) ? std::get<json>(call.payload) : json();
    const int delay = payload.value("delay_ms", 0);
    // The detached thread outlives this handler, so it owns the reply and the value and keeps no
    // reference to `call`. Without `mutable` the captured reply would be const.
    std::thread([reply = std::move(call.reply), value = payload.value("value", json()), delay]() mutable {
      std::this_thread::sleep_for(std::chrono::milliseconds(delay));
      reply.ok(value);
    }).detach();
  };
  table["__e2e_channel"] = [&bridge](Invocation& call) {
    const json payload = std::get_if<json>(&call.payload) ? std::get<json>(call.payload) : json();
    auto channel = page_channel_id(payload.value("channel", json()));
    if (!channel) return call.reply.error("no channel");
    // Numbering starts at 0 in each call and follows the array: ["a", 5] is sent as index 0 with
    // the text "a", quotes included, then index 1 with 5.
    std::uint32_t index = 0;
    for (const json& message : payload.value("messages", json::array()))
      bridge.send_on_channel(call.document, *channel, index++, OkJson{message.dump()});
    call.reply.ok(nullptr);
  };
  // Both mark handlers hold this one counter, which lives as long as either of them; an atomic
  // cannot be copied into them.
  auto marks = std::make_shared<std::atomic<int>>(0);
  table["__e2e_mark"] = [marks](Invocation& call) {
    ++*marks;
    call.reply.ok(nullptr);
  };
  table["__e2e_marks"] = [marks](Invocation& call) { call.reply.ok(marks->load()); };
  table["__e2e_bridge_key"] = [key = std::move(bridge_key)](Invocation& call) { call.reply.ok(key); };
  return std::make_unique<TableModule>("application", std::move(table));
}

}  // namespace orvalis
