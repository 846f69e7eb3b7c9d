#include "window/load_failure_page.hpp"

#include <chrono>
#include <cstdio>

#include "support/glib_ptr.hpp"

namespace orvalis {

namespace {

using namespace std::chrono_literals;

// A few seconds at first, about a minute at most.
constexpr auto kFirstRetry = 3s;
constexpr auto kLongestWait = 60s;

// The failures that the engine's own hook shows no page for.
bool engine_shows_no_page(const GError* error) {
  return g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
         g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
         g_error_matches(error, WEBKIT_PLUGIN_ERROR, WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD);
}

}  // namespace

LoadFailurePage::LoadFailurePage(WebKitWebView* view, std::string label, std::optional<Color> background,
                                 const FormLoadRecord& record)
    : view_(view),
      label_(std::move(label)),
      background_(background),
      record_(record),
      backoff_(kFirstRetry, kLongestWait) {
  failed_ = connect<gboolean(WebKitWebView*, WebKitLoadEvent, gchar*, GError*)>(
      view, "load-failed", [this](WebKitWebView*, WebKitLoadEvent event, gchar* uri, GError* error) -> gboolean {
        return load_failed(uri, event == WEBKIT_LOAD_COMMITTED, error) ? TRUE : FALSE;
      });
}

void LoadFailurePage::watch_network() {
  // Made on the first failure only: the monitor opens a socket of its own.
  if (network_watched_) return;
  network_watched_ = true;
  GNetworkMonitor* monitor = g_network_monitor_get_default();
  network_available_ = g_network_monitor_get_network_available(monitor);
  network_ = connect<void(GNetworkMonitor*, gboolean)>(
      monitor, "network-changed", [this](GNetworkMonitor*, gboolean available) { network_changed(available); });
}

bool LoadFailurePage::load_failed(const char* uri, bool after_commit, const GError* error) {
  if (!error || !uri) return false;
  const bool was_retry = std::exchange(retrying_, false);
  if (engine_shows_no_page(error)) {
    // A retry that something else cut short leaves the page as it was.
    if (was_retry && on_screen_ && !other_load_) arm_retry();
    return false;
  }
  other_load_ = false;
  // A load that failed after its commit (its body cut short) is the
  // document now recorded.
  const bool form = after_commit ? record_.committed_from_form() : record_.pending_from_form(uri);
  const LoadFailureKind kind = form ? LoadFailureKind::FormNotResent : LoadFailureKind::Unreachable;
  show({kind, uri, take_string(g_utf8_make_valid(error->message ? error->message : "", -1))});
  return true;
}

void LoadFailurePage::show(LoadFailure failure) {
  watch_network();
  if (!failure_ || failure_->address != failure.address) backoff_.reset();
  retry_timer_.cancel();
  failure_ = std::move(failure);
  own_load_pending_ = true;
  own_load_started_ = false;
  const std::string page = render_load_failure_document(*failure_, background_);
  // As the engine does: the page stands in for the address.
  webkit_web_view_load_alternate_html(view_, page.c_str(), failure_->address.c_str(), nullptr);
}

void LoadFailurePage::show_form_page_stopped(std::string address, std::string reason) {
  show({LoadFailureKind::FormPageStopped, std::move(address), std::move(reason)});
}

void LoadFailurePage::show_page_kept_stopping(std::string address, std::string reason) {
  show({LoadFailureKind::PageKeptStopping, std::move(address), std::move(reason)});
}

void LoadFailurePage::show_again() {
  if (failure_) show(*failure_);
}

bool LoadFailurePage::load_changed(WebKitLoadEvent event) {
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      if (own_load_pending_ && !own_load_started_) {
        own_load_started_ = true;
      } else if (!retrying_) {
        // Another load (the button, the operator, the page) takes over the
        // retrying while it runs; the page was not ours to show if ours was
        // still on its way.
        own_load_pending_ = false;
        other_load_ = true;
        retry_timer_.cancel();
      }
      return false;
    case WEBKIT_LOAD_COMMITTED:
      other_load_ = false;
      if (own_load_pending_) {
        own_load_pending_ = false;
        on_screen_ = true;
        // Not from inside the engine's signal: on the next loop turn.
        if (std::exchange(network_came_back_, false) && failure_ &&
            failure_->kind == LoadFailureKind::Unreachable) {
          std::fprintf(stderr, "web view %s: the load failed; the shell's page is shown and tries again at once\n",
                       label_.c_str());
          retry_timer_.arm(std::chrono::milliseconds(0), [this] { retry(RetryCause::NetworkBack); });
        } else {
          arm_retry();
        }
        return true;
      }
      if (failure_)
        std::fprintf(stderr, "web view %s: a page took the place of the shell's page; its tries end\n",
                     label_.c_str());
      on_screen_ = false;
      retrying_ = false;
      failure_.reset();
      backoff_.reset();
      retry_timer_.cancel();
      return false;
    default:
      return false;
  }
}

void LoadFailurePage::arm_retry() {
  if (!failure_) return;
  if (failure_->kind != LoadFailureKind::Unreachable) {
    std::fprintf(stderr, "web view %s: the shell's page is shown; it does not try the load again by itself\n",
                 label_.c_str());
    return;
  }
  armed_wait_ = backoff_.take();
  std::fprintf(stderr, "web view %s: the load failed; the shell's page is shown and tries again in %lld ms\n",
               label_.c_str(), static_cast<long long>(armed_wait_.count()));
  retry_timer_.arm(armed_wait_, [this] { retry(RetryCause::Wait); });
}

void LoadFailurePage::retry(RetryCause cause) {
  // Never over a load that someone else started.
  if (!on_screen_ || !failure_ || failure_->kind != LoadFailureKind::Unreachable || retrying_ || other_load_)
    return;
  retry_timer_.cancel();
  retrying_ = true;
  // Before the request goes out: whoever sees the request may count on the line.
  if (cause == RetryCause::NetworkBack)
    std::fprintf(stderr, "web view %s: trying the failed load again: the network is back\n", label_.c_str());
  else
    std::fprintf(stderr, "web view %s: trying the failed load again: its wait of %lld ms is over\n", label_.c_str(),
                 static_cast<long long>(armed_wait_.count()));
  webkit_web_view_load_uri(view_, failure_->address.c_str());
}

void LoadFailurePage::network_changed(bool available) {
  const bool came_back = available && !network_available_;
  network_available_ = available;
  if (!came_back) return;
  // A try on its way may fail from before the network was back (or commit
  // and then fail): one more as soon as the page is shown again.
  if (on_screen_ && !retrying_ && !own_load_pending_ && !other_load_)
    retry(RetryCause::NetworkBack);
  else
    network_came_back_ = true;
}

}  // namespace orvalis
