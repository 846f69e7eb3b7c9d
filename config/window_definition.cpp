/*
 * Describes the main window by assigning over a default-constructed WindowDefinition, so members
 * not set here keep its defaults; the minimum size stays below the starting size.
 */
#include "config/window_definition.hpp"

#include "config/product.hpp"

namespace orvalis {

WindowDefinition main_window_definition() {
  WindowDefinition main;
  main.label = "main";
  main.url = StartUrl{StartUrl::Kind::AppPath, "index.html"};
  main.title = std::string(kProductName);
  main.width = 1200;
  main.height = 820;
  main.min_width = 900;
  main.min_height = 640;
  main.center = true;
  main.background_color = Color{30, 27, 75, 255};  // #1E1B4B, the pages' gradient end
  return main;
}

}  // namespace orvalis
