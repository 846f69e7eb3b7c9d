/*
 * Builds the shell's failure page as one self-contained HTML string. The background colour, made
 * opaque, decides between white and black text, and the failure's kind picks the fixed Spanish
 * wording. The reason and address come from outside and pass through escaped() wherever they enter
 * the markup, while the fixed texts are inserted as they are.
 */
#include "window/load_failure_document.hpp"

#include <cmath>
#include <cstdio>

namespace orvalis {

namespace {

constexpr Color kWhite{255, 255, 255, 255};
constexpr Color kBlack{0, 0, 0, 255};

// Undoes the sRGB curve: a channel of 0 to 255 becomes linear light from 0 to 1, with a straight
// segment for the darkest values and a power curve above it.
double channel_luminance(std::uint8_t value) {
  const double c = value / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double relative_luminance(const Color& c) {
  return 0.2126 * channel_luminance(c.red) + 0.7152 * channel_luminance(c.green) +
         0.0722 * channel_luminance(c.blue);
}

std::string css_hex(const Color& c) {
  // Exactly "#", six hex digits and the terminating zero. Alpha is left out.
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", c.red, c.green, c.blue);
  return text;
}

// Covers element text and quoted attribute values alike, as both quote marks are replaced too.
// Going byte by byte keeps UTF-8 whole, since the bytes of a multibyte character never equal these
// ASCII signs.
std::string escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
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
  return out;
}

struct Texts {
  const char* heading;
  // One or two paragraphs; a null second entry is skipped when the page is built.
  const char* lines[2];
  const char* button;
};

Texts texts_for(LoadFailureKind kind) {
  switch (kind) {
    case LoadFailureKind::Unreachable:
      return {"No se pudo cargar la página",
              {"El servicio no respondió. Se volverá a intentar automáticamente.", nullptr},
              "Reintentar"};
    case LoadFailureKind::FormNotResent:
      return {"No se pudo cargar la respuesta del formulario",
              {"El formulario no se ha vuelto a enviar.",
               "Puede que el servicio ya lo haya recibido: compruébelo antes de enviarlo otra vez."},
              "Cargar la dirección de nuevo"};
    case LoadFailureKind::FormPageStopped:
      return {"La página se detuvo",
              {"Esta página era la respuesta a un formulario. El formulario no se ha vuelto a enviar.",
               "Puede cargar la dirección de nuevo sin reenviar el formulario."},
              "Cargar la dirección de nuevo"};
    case LoadFailureKind::PageKeptStopping:
      return {"La página se detuvo varias veces",
              {"La página dejó de funcionar varias veces seguidas y no se ha vuelto a cargar.",
               "Puede cargarla de nuevo cuando lo decida."},
              "Reintentar"};
  }
  // Reached only by a value outside the enumerators, which then gets the plain failure's wording;
  // that case returns above, so the call does not recurse further.
  return texts_for(LoadFailureKind::Unreachable);
}

}  // namespace

double contrast_ratio(const Color& a, const Color& b) {
  // The lighter colour goes on top, so the order of the arguments does not matter. White against
  // black gives 1.05 / 0.05 = 21, and equal colours give 1.
  const double la = relative_luminance(a);
  const double lb = relative_luminance(b);
  const double lighter = la > lb ? la : lb;
  const double darker = la > lb ? lb : la;
  return (lighter + 0.05) / (darker + 0.05);
}

Color load_failure_text_color(const Color& background) {
  // A tie goes to white. For the mid grey #808080 the luminance is about 0.216, so white reaches
  // about 3.9 and black about 5.3, and black is chosen.
  return contrast_ratio(kWhite, background) >= contrast_ratio(kBlack, background) ? kWhite : kBlack;
}

std::string render_load_failure_document(const LoadFailure& failure, std::optional<Color> background) {
  // A translucent view colour is drawn over whatever lies beneath; the page
  // paints it opaque so that the chosen text colour holds.
  Color paper = background.value_or(kWhite);
  paper.alpha = 255;
  const std::string ink = css_hex(load_failure_text_color(paper));
  const std::string page = css_hex(paper);
  const Texts texts = texts_for(failure.kind);

  // Every text is in the ink on the paper, the button the other way round:
  // one contrast ratio for all of it.
  std::string html = "<!doctype html><html lang=\"es\"><head><meta charset=\"utf-8\"><title>";
  html += texts.heading;
  html += "</title><style>html{background-color:" + page + ";color:" + ink +
          "}"
          "body{margin:0;min-height:100vh;display:flex;align-items:center;justify-content:center;"
          "font-family:system-ui,sans-serif;text-align:center}"
          "main{max-width:42em;padding:2em}"
          "h1{font-size:1.6em;margin:0 0 .8em}"
          "p{margin:.5em 0;overflow-wrap:anywhere}"
          ".detalle{font-size:.9em}"
          "button{margin-top:1.5em;font:inherit;font-size:1.05em;padding:.6em 1.8em;border:2px solid " +
          ink + ";border-radius:6px;background:" + ink + ";color:" + page +
          ";cursor:pointer}"
          "button:focus{outline:3px solid " +
          ink + ";outline-offset:3px}</style></head><body><main><h1>";
  html += texts.heading;
  html += "</h1>";
  for (const char* line : texts.lines)
    if (line) html += std::string("<p>") + line + "</p>";
  // An empty reason drops its whole line, so that no bare "Motivo:" is left.
  if (!failure.reason.empty()) html += "<p class=\"detalle\">Motivo: " + escaped(failure.reason) + "</p>";
  html += "<p class=\"detalle\">Dirección: " + escaped(failure.address) + "</p>";
  html += "<button type=\"button\" id=\"";
  html += kLoadFailureButtonId;
  // The address travels in an attribute, not inside the script: the parser undoes the HTML
  // escapes, and getAttribute() hands the click handler the original text without any JavaScript
  // quoting.
  html += "\" autofocus data-address=\"" + escaped(failure.address) + "\">";
  html += texts.button;
  // The document is about:blank inside: a replace loads the address with a
  // plain GET and leaves no entry for this page.
  html += "</button></main><script>(function(){var b=document.getElementById('";
  // The same constant as the button's id above; if they differed, the lookup would give null and
  // the button would do nothing.
  html += kLoadFailureButtonId;
  html +=
      "');b.addEventListener('click',function(){location.replace(b.getAttribute('data-address'));});"
      "b.focus();})();</script></body></html>";
  return html;
}

}  // namespace orvalis
