#include "window/load_failure_document.hpp"

#include <cmath>
#include <cstdio>

namespace orvalis {

namespace {

constexpr Color kWhite{255, 255, 255, 255};
constexpr Color kBlack{0, 0, 0, 255};

double channel_luminance(std::uint8_t value) {
  const double c = value / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double relative_luminance(const Color& c) {
  return 0.2126 * channel_luminance(c.red) + 0.7152 * channel_luminance(c.green) +
         0.0722 * channel_luminance(c.blue);
}

std::string css_hex(const Color& c) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", c.red, c.green, c.blue);
  return text;
}

void append_escaped(std::string& out, std::string_view text) {
  for (char ch : text) {
    switch (ch) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += ch;
    }
  }
}

}  // namespace

double contrast_ratio(const Color& a, const Color& b) {
  const double la = relative_luminance(a);
  const double lb = relative_luminance(b);
  const double lighter = la > lb ? la : lb;
  const double darker = la > lb ? lb : la;
  return (lighter + 0.05) / (darker + 0.05);
}

Color load_failure_text_color(const Color& background) {
  return contrast_ratio(kWhite, background) >= contrast_ratio(kBlack, background) ? kWhite : kBlack;
}

std::string render_load_failure_document(std::string_view message, std::optional<Color> background) {
  // A translucent view colour is drawn over whatever lies beneath; the page
  // paints it opaque so that the chosen text colour holds.
  Color paper = background.value_or(kWhite);
  paper.alpha = 255;
  const Color ink = load_failure_text_color(paper);

  std::string html =
      "<!doctype html><html><head><meta charset=\"utf-8\"><style>"
      "html{background-color:" +
      css_hex(paper) + ";color:" + css_hex(ink) +
      "}"
      "body{font-family:system-ui,sans-serif;overflow-wrap:anywhere}"
      "</style></head><body>";
  append_escaped(html, message);
  html += "</body></html>";
  return html;
}

}  // namespace orvalis
