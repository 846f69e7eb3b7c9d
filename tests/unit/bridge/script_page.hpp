#pragma once

#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include <string>
#include <string_view>
#include <vector>

#include "bridge/call_decision.hpp"
#include "bridge/init_script.hpp"
#include "bridge/page_scripts.hpp"

namespace orvalis {

// The fake page globals of fake_page.js, compiled into the test.
std::string_view fake_page_script();

// A JavaScriptCore context with the fake page's globals and the rendered page
// scripts evaluated in injection order, as a web view does at document start.
class ScriptPage {
 public:
  static constexpr std::string_view kKey = "Zk4.-:+=^!/*?&<>()[]";

  static std::string init_script() {
    return render_init_script(bridge_init_template(),
                              InitScriptValues{bridge_process_message_fn(), "linux", kChannelFetchCommand, kKey});
  }
  static std::vector<std::string> scripts(const PageScriptOptions& options = {"main", "main"}) {
    return render_page_scripts(init_script(), options);
  }

  // `before_scripts` runs first, as page state that exists before injection.
  explicit ScriptPage(const std::vector<std::string>& page_scripts = scripts(),
                      std::string_view before_scripts = "") {
    context_ = jsc_context_new();
    run(fake_page_script());
    run("__test.key = " + nlohmann::json(std::string(kKey)).dump());
    if (!before_scripts.empty()) run(before_scripts);
    for (const std::string& script : page_scripts) run(script);
  }
  ~ScriptPage() { g_object_unref(context_); }
  ScriptPage(const ScriptPage&) = delete;
  ScriptPage& operator=(const ScriptPage&) = delete;

  // Evaluates `source` and returns its value as JSON text ("undefined" for
  // none); an exception fails the test and is returned as "throw: <text>".
  std::string run(std::string_view source) {
    JSCValue* value = jsc_context_evaluate(context_, source.data(), static_cast<gssize>(source.size()));
    if (JSCException* exception = jsc_context_get_exception(context_)) {
      char* report = jsc_exception_report(exception);
      std::string text = std::string("throw: ") + report;
      g_free(report);
      jsc_context_clear_exception(context_);
      if (value) g_object_unref(value);
      ADD_FAILURE() << text << "\nin: " << source.substr(0, 200);
      return text;
    }
    std::string out = "undefined";
    if (value && !jsc_value_is_undefined(value)) {
      char* json = jsc_value_to_json(value, 0);
      out = json ? json : "undefined";
      g_free(json);
    }
    if (value) g_object_unref(value);
    return out;
  }

  // Like run, for a source that is expected to throw; returns the message.
  std::string thrown(std::string_view source) {
    JSCValue* value = jsc_context_evaluate(context_, source.data(), static_cast<gssize>(source.size()));
    if (value) g_object_unref(value);
    JSCException* exception = jsc_context_get_exception(context_);
    if (!exception) return "";
    std::string text = jsc_exception_get_message(exception);
    jsc_context_clear_exception(context_);
    return text;
  }

 private:
  JSCContext* context_ = nullptr;
};

}  // namespace orvalis
