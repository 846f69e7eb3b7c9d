/*
 * Decides from the HTTP method and the navigation's cause whether a form would be sent again: a
 * POST with cause Reload is a resend, one with FormSubmitted is not.
 */
#include "window/form_resend_rule.hpp"

#include <algorithm>
#include <cctype>

namespace orvalis {

namespace {

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  // The casts matter: std::tolower is undefined for negative char values.
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

}  // namespace

bool method_sends_form(std::string_view method) {
  // An engine that names no method sends a GET.
  if (method.empty()) return false;
  return !equals_ignoring_case(method, "GET") && !equals_ignoring_case(method, "HEAD");
}

bool navigation_resends_form(std::string_view method, NavigationCause cause) {
  if (cause == NavigationCause::FormResubmitted) return true;
  return cause != NavigationCause::FormSubmitted && method_sends_form(method);
}

}  // namespace orvalis
