#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "config/window_definition.hpp"

namespace orvalis {

// WCAG 2 contrast ratio of two colours (alpha ignored): 1 to 21.
double contrast_ratio(const Color& a, const Color& b);

// The text colour for the failure page on `background`: white or black,
// whichever contrasts more.
Color load_failure_text_color(const Color& background);

enum class LoadFailureKind {
  // A plain load failed: the shell retries it, and so does "Reintentar".
  Unreachable,
  // A form's submission failed: it is not sent again; the button loads the
  // address afresh, without the form.
  FormNotResent,
  // A page that came from a form lost its web process: it is not reloaded
  // (that would send the form again); the button loads the address afresh.
  FormPageStopped,
  // A plain page whose web process kept dying: the shell gave up reloading
  // it and does not retry; the button loads the address afresh.
  PageKeptStopping,
};

struct LoadFailure {
  LoadFailureKind kind = LoadFailureKind::Unreachable;
  std::string address;  // what the button loads
  std::string reason;   // the engine's reason, shown as a detail
};

// The id of the page's one button.
inline constexpr std::string_view kLoadFailureButtonId = "reintentar";

// The shell's page for a main-frame load that failed or stopped, in Spanish:
// what happened, the reason and the address as details, and one focused
// button that loads the address with a plain GET. Every text is escaped;
// the colours read on `background` (the web view's; white when none).
std::string render_load_failure_document(const LoadFailure& failure, std::optional<Color> background);

}  // namespace orvalis
