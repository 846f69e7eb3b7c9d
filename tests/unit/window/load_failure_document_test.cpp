/*
 * Checks the page shown when a load fails: its colours, its escaping and its Spanish wording for
 * each kind of failure. The contrast function is checked first against known ratios and then
 * serves to judge the text colour chosen for each background. The remaining tests render whole
 * documents and search the HTML for exact fragments, so a change to the markup, even to attribute
 * order, has to be matched here.
 */
#include "window/load_failure_document.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvalis {
namespace {

// In hex this is #1e1b4b, the form in which the rendered style sheet shows it.
constexpr Color kWindowColour{30, 27, 75, 255};

// WCAG divides the lighter relative luminance plus 0.05 by the darker plus 0.05: white and black
// give 1.05 / 0.05 = 21. Swapping the colours changes nothing, and equal colours give 1.
TEST(LoadFailureDocument, ContrastRatioMatchesWcag) {
  struct Case {
    Color a, b;
    double expected;
  };
  const Case cases[] = {
      {{255, 255, 255, 255}, {0, 0, 0, 255}, 21.0},
      {{0, 0, 0, 255}, {255, 255, 255, 255}, 21.0},
      {{30, 27, 75, 255}, {30, 27, 75, 255}, 1.0},
      {{119, 119, 119, 255}, {255, 255, 255, 255}, 4.48},  // #777 on white: just short of AA
      {{255, 255, 255, 255}, kWindowColour, 15.99},
      {{0, 0, 0, 255}, kWindowColour, 1.31},  // the engine's own text on the window
  };
  for (const auto& c : cases) EXPECT_NEAR(contrast_ratio(c.a, c.b), c.expected, 0.01);
}

// 4.5 is the WCAG AA minimum for normal text. The greys 118 and 119 lie on either side of the
// point where white stops reaching it: on 119 white gives only 4.48, so black has to be chosen.
TEST(LoadFailureDocument, TextColourReadsOnAnyBackground) {
  const Color backgrounds[] = {kWindowColour,        {255, 255, 255, 255}, {0, 0, 0, 255},     {118, 118, 118, 255},
                               {119, 119, 119, 255}, {124, 58, 237, 255},  {255, 255, 0, 255}, {0, 0, 255, 255}};
  for (const auto& background : backgrounds) {
    SCOPED_TRACE(testing::Message() << int(background.red) << "," << int(background.green) << ","
                                    << int(background.blue));
    EXPECT_GE(contrast_ratio(load_failure_text_color(background), background), 4.5);
  }
  EXPECT_EQ(load_failure_text_color(kWindowColour), (Color{255, 255, 255, 255}));
}

// The input is taken as plain text even where it looks escaped already: its &amp; comes out as
// &amp;amp;. Quotes are escaped too, as the address sits inside a quoted attribute that a bare
// quote would end.
TEST(LoadFailureDocument, ReasonAndAddressAreEscaped) {
  const std::string page = render_load_failure_document(
      {LoadFailureKind::Unreachable, "http://h/a?b=\"<x>\"&c='d'", "Error resolving \u201c<b>x</b>&amp;'\"\u201d"},
      kWindowColour);
  EXPECT_NE(page.find("Motivo: Error resolving \u201c&lt;b&gt;x&lt;/b&gt;&amp;amp;&#39;&quot;\u201d</p>"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("data-address=\"http://h/a?b=&quot;&lt;x&gt;&quot;&amp;c=&#39;d&#39;\""), std::string::npos)
      << page;
  // The raw tags from the reason and the address must not appear anywhere else in the page either.
  EXPECT_EQ(page.find("<b>"), std::string::npos);
  EXPECT_EQ(page.find("<x>"), std::string::npos);
}

// What each kind says and what its one button is called; the button is
// focused and loads the address with a replace (a plain GET).
TEST(LoadFailureDocument, EachKindSaysWhatHappenedInSpanish) {
  struct Case {
    LoadFailureKind kind;
    std::vector<std::string> says;
    std::string button;
    bool retries_by_itself;
  };
  // Only Unreachable announces an automatic retry. Both form kinds say that the form was not sent
  // again, and their button offers to load the address rather than to retry.
  const Case cases[] = {
      {LoadFailureKind::Unreachable, {"No se pudo cargar la página"}, "Reintentar", true},
      {LoadFailureKind::FormNotResent,
       {"No se pudo cargar la respuesta del formulario", "El formulario no se ha vuelto a enviar."},
       "Cargar la dirección de nuevo",
       false},
      {LoadFailureKind::FormPageStopped,
       {"La página se detuvo", "El formulario no se ha vuelto a enviar."},
       "Cargar la dirección de nuevo",
       false},
      {LoadFailureKind::PageKeptStopping,
       {"La página se detuvo varias veces", "no se ha vuelto a cargar"},
       "Reintentar",
       false},
  };
  for (const auto& c : cases) {
    const std::string page = render_load_failure_document({c.kind, "http://h/pago", "motivo"}, kWindowColour);
    SCOPED_TRACE(page);
    EXPECT_NE(page.find("<html lang=\"es\">"), std::string::npos);
    for (const auto& text : c.says) EXPECT_NE(page.find(text), std::string::npos) << text;
    EXPECT_NE(page.find("<button type=\"button\" id=\"reintentar\" autofocus data-address=\"http://h/pago\">" +
                        c.button + "</button>"),
              std::string::npos);
    EXPECT_NE(page.find("location.replace(b.getAttribute('data-address'))"), std::string::npos);
    EXPECT_NE(page.find("b.focus()"), std::string::npos);
    // Compares presence with the flag, so the word is required for the one kind and forbidden for
    // the others.
    EXPECT_EQ(page.find("automáticamente") != std::string::npos, c.retries_by_itself);
    EXPECT_NE(page.find("Motivo: motivo"), std::string::npos);
  }
}

// The button swaps the page's two colours: white ink on #1e1b4b becomes #1e1b4b on white. Without
// a window colour the page is black on white. A colour with alpha 0 is painted as if opaque,
// giving the same #1e1b4b.
TEST(LoadFailureDocument, PaintsOpaqueInkOnPaperAndTheButtonInverted) {
  const std::string dark = render_load_failure_document({LoadFailureKind::Unreachable, "a", "m"}, kWindowColour);
  EXPECT_NE(dark.find("html{background-color:#1e1b4b;color:#ffffff}"), std::string::npos) << dark;
  EXPECT_NE(dark.find("background:#ffffff;color:#1e1b4b;"), std::string::npos) << dark;
  EXPECT_NE(render_load_failure_document({LoadFailureKind::Unreachable, "a", "m"}, std::nullopt)
                .find("background-color:#ffffff;color:#000000"),
            std::string::npos);
  EXPECT_NE(render_load_failure_document({LoadFailureKind::Unreachable, "a", "m"}, Color{30, 27, 75, 0})
                .find("background-color:#1e1b4b;color:#ffffff"),
            std::string::npos);
}

}  // namespace
}  // namespace orvalis
