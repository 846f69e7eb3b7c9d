#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "config/window_definition.hpp"

namespace orvalis {

// WCAG 2 contrast ratio of two colours (alpha ignored): 1 to 21.
double contrast_ratio(const Color& a, const Color& b);

// The text colour for a failed load's message on `background`: white or
// black, whichever contrasts more.
Color load_failure_text_color(const Color& background);

// The document shown for a main-frame load that failed: the engine's own
// markup (the message as the body's only content), with the message escaped
// and a style that paints it readably on `background` (the web view's
// background colour; the engine's white when there is none).
std::string render_load_failure_document(std::string_view message, std::optional<Color> background);

}  // namespace orvalis
