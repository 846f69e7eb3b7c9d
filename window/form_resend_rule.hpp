#pragma once

#include <string_view>

namespace orvalis {

// Why the engine navigates, as it reports it when it asks for a decision.
enum class NavigationCause { LinkClicked, FormSubmitted, BackForward, Reload, FormResubmitted, Other };

// Whether a request with this HTTP method carries a form (or any body the
// service acts on): everything but GET and HEAD.
bool method_sends_form(std::string_view method);

// Whether a navigation would send a form again: the engine's own mark, or a
// body-carrying request that is not a fresh submission. The engine replays
// the form unmarked in two cases measured here: the reload after a web
// process died (cause Other) and history onto a form result that its page
// cache no longer holds (cause BackForward, from three pages away). Such a
// navigation goes ahead only when the operator says so.
bool navigation_resends_form(std::string_view method, NavigationCause cause);

}  // namespace orvalis
