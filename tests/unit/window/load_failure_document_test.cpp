#include "window/load_failure_document.hpp"

#include <gtest/gtest.h>

namespace orvalis {
namespace {

constexpr Color kWindowColour{30, 27, 75, 255};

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

TEST(LoadFailureDocument, MessageIsTheBodyEscaped) {
  const std::string page =
      render_load_failure_document("Error resolving \u201c<b>x</b>&amp;'\"\u201d", kWindowColour);
  EXPECT_NE(page.find("<body>Error resolving \u201c&lt;b&gt;x&lt;/b&gt;&amp;amp;&#39;&quot;\u201d</body>"),
            std::string::npos)
      << page;
  EXPECT_EQ(page.find("<b>"), std::string::npos);
  EXPECT_NE(page.find("background-color:#1e1b4b;color:#ffffff"), std::string::npos) << page;
}

TEST(LoadFailureDocument, PaintsOpaqueAndDefaultsToTheEnginesWhite) {
  EXPECT_NE(render_load_failure_document("m", std::nullopt).find("background-color:#ffffff;color:#000000"),
            std::string::npos);
  EXPECT_NE(render_load_failure_document("m", Color{30, 27, 75, 0}).find("background-color:#1e1b4b;color:#ffffff"),
            std::string::npos);
}

}  // namespace
}  // namespace orvalis
