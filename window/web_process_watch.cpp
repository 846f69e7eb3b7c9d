#include "window/web_process_watch.hpp"

#include <cstdio>

#include "window/reload_budget.hpp"

namespace orvalis {

namespace {

using namespace std::chrono_literals;

// A page that kills its renderer at once is given up on after three tries
// (the operator loads it again from the shell's page); a crash now and then
// (an out-of-memory kill once in a while) is always recovered from.
constexpr std::size_t kReloadLimit = 3;
constexpr auto kReloadWindow = 120s;

const char* reason_text(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "exceeded its memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return "was terminated by the shell";
  }
  return "ended";
}

const char* reason_text_es(WebKitWebProcessTerminationReason reason) {
  return reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "el proceso de la página superó su límite de memoria"
                                                            : "el proceso de la página terminó de forma inesperada";
}

}  // namespace

SignalConnection connect_web_process_watch(WebKitWebView* view, std::string label, WebProcessRecovery recovery) {
  return connect<void(WebKitWebView*, WebKitWebProcessTerminationReason)>(
      view, "web-process-terminated",
      [label = std::move(label), recovery = std::move(recovery),
       budget = ReloadBudget(kReloadLimit, kReloadWindow)](WebKitWebView* web_view,
                                                           WebKitWebProcessTerminationReason reason) mutable {
        // The shell never ends a web process itself; if it ever does, it means to.
        if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
        // The engine's reload of a form's result sends the form again.
        if (!recovery.may_reload()) {
          std::fprintf(stderr,
                       "the web process of web view %s %s: not reloading the page (a form's result, or the "
                       "shell's own page); the shell's page is shown, no form is sent again\n",
                       label.c_str(), reason_text(reason));
          recovery.show_instead(reason_text_es(reason));
          return;
        }
        const long window_s = std::chrono::duration_cast<std::chrono::seconds>(budget.window()).count();
        if (!budget.take(ReloadBudget::Clock::now())) {
          std::fprintf(stderr,
                       "the web process of web view %s %s again: not reloading the page, it was reloaded %zu times "
                       "within %ld s; the shell's page is shown\n",
                       label.c_str(), reason_text(reason), budget.limit(), window_s);
          recovery.give_up(reason_text_es(reason));
          return;
        }
        std::fprintf(stderr, "the web process of web view %s %s: reloading the page\n", label.c_str(),
                     reason_text(reason));
        webkit_web_view_reload(web_view);
      });
}

}  // namespace orvalis
