// A main-frame load that fails shows the shell's page: in Spanish, the
// engine's reason as a detail, a focused "Reintentar" that Enter presses,
// readable on the window's colour in the light and the dark desktop scheme;
// it retries by itself and the service's page comes back once the service
// answers. The offline page and the service's pages keep their own look.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>

#include "failure_page_lines.hpp"
#include "harness/build_paths.hpp"
#include "harness/fake_portal.hpp"
#include "harness/files.hpp"
#include "harness/standin_service.hpp"
#include "harness/standin_session.hpp"
#include "harness/test_home.hpp"
#include "harness/web_driver_session.hpp"
#include "harness/x11_probe.hpp"

namespace orvalis::e2e {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kWindowColour = 0x1E1B4B;

double luminance(std::uint32_t rgb) {
  auto channel = [](std::uint32_t value) {
    const double c = value / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel((rgb >> 16) & 0xFF) + 0.7152 * channel((rgb >> 8) & 0xFF) + 0.0722 * channel(rgb & 0xFF);
}

double contrast(std::uint32_t a, std::uint32_t b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// What a strip of the screen shows: its commonest colour (the background) and
// the strongest contrast any pixel makes with it (the cores of the glyphs).
struct Legibility {
  std::uint32_t background = 0;
  double text_contrast = 1.0;
  int text_pixels = 0;  // pixels at least AA apart from the background
};

Legibility measure(const PixelArea& area) {
  std::map<std::uint32_t, int> counts;
  for (std::uint32_t rgb : area.rgb) ++counts[rgb];
  Legibility out;
  int most = 0;
  for (const auto& [rgb, count] : counts)
    if (count > most) most = count, out.background = rgb;
  for (std::uint32_t rgb : area.rgb) {
    const double c = contrast(rgb, out.background);
    out.text_contrast = std::max(out.text_contrast, c);
    if (c >= 4.5) ++out.text_pixels;
  }
  return out;
}

// A driver command that meets a document being replaced (the shell's
// retries replace it) fails; in a wait that is one more turn.
template <typename F>
bool tolerant(F&& check) {
  try {
    return check();
  } catch (const WebDriverError&) {
    return false;
  }
}

struct SchemeCase {
  const char* name;
  std::uint32_t color_scheme;  // the portal's value: 1 prefer dark, 2 prefer light
  bool dark;
};
void PrintTo(const SchemeCase& c, std::ostream* out) { *out << c.name; }

class LoadFailurePage : public testing::TestWithParam<SchemeCase> {
 protected:
  // The stand-in shell with nothing listening on its service port: the start
  // page hands over to an address that refuses the connection.
  void SetUp() override {
    auto portal = FakePortal::start({.color_scheme = GetParam().color_scheme});
    ASSERT_TRUE(portal) << portal.error().message;
    portal_ = std::move(*portal);

    BrowserOptions options{.binary = kStandinShellExecutable, .env = home_.environment()};
    options.env.set("SHELL_WEBVIEW_AUTOMATION", "true");
    auto session = WebDriverSession::start(options);
    ASSERT_TRUE(session) << session.error().message;
    session_ = std::move(*session);

    auto x = X11Probe::open();
    ASSERT_TRUE(x) << x.error().message;
    x_.emplace(std::move(*x));
    auto windows = x_->windows_titled(kProductName);
    ASSERT_EQ(windows.size(), 1u);
    window_ = windows.front();
  }

  std::string service_url() const { return "http://127.0.0.1:" + std::to_string(kStandinPort) + "/"; }

  // The middle of the view, where the page's texts and button are drawn.
  std::optional<Legibility> middle_band() {
    auto area = x_->pixels(window_, 100, 250, 1000, 320);
    if (!area) return std::nullopt;
    return measure(*area);
  }

  std::string computed(const std::string& selector, const std::string& property) {
    return session_
        ->execute("return getComputedStyle(document.querySelector(arguments[0]))[arguments[1]]",
                  {selector, property})
        .get<std::string>();
  }

  TestHome home_;
  std::unique_ptr<FakePortal> portal_;
  std::unique_ptr<StandinService> standin_;
  std::unique_ptr<WebDriverSession> session_;
  std::optional<X11Probe> x_;
  XWindowId window_ = 0;
};

TEST_P(LoadFailurePage, ShellsPageReadsOnTheWindowColourAndTheServiceComesBackByItself) {
  const std::string message = "Could not connect to 127.0.0.1: Connection refused";
  // Read in one command: the shell retries, and each try replaces the document.
  nlohmann::json page;
  ASSERT_TRUE(wait_until(15s, [&] {
    return tolerant([&] {
      page = session_->execute(
          "const e = document.activeElement;"
          "return {text: document.body ? document.body.innerText : '', lang: document.documentElement.lang,"
          " id: e ? e.id : '', tag: e ? e.localName : '', label: e ? e.textContent : '',"
          " tabIndex: e ? e.tabIndex : -1, dark: matchMedia('(prefers-color-scheme: dark)').matches}");
      return session_->current_url() == service_url() &&
             page["text"].get<std::string>().find(message) != std::string::npos;
    });
  })) << page.dump();
  const std::string text = page["text"];
  EXPECT_NE(text.find("No se pudo cargar la página"), std::string::npos) << text;
  EXPECT_NE(text.find("Motivo: " + message), std::string::npos) << text;
  EXPECT_EQ(page["lang"], "es");
  // The button has the focus, is a real button (Tab reaches it, a screen
  // reader names it by its text).
  EXPECT_EQ(page["id"], "reintentar");
  EXPECT_EQ(page["tag"], "button");
  EXPECT_EQ(page["label"], "Reintentar");
  EXPECT_EQ(page["tabIndex"], 0);
  EXPECT_EQ(page["dark"], GetParam().dark);

  std::optional<Legibility> seen;
  const bool readable = wait_until(10s, [&] {
    seen = middle_band();
    // The start page's own text reads too: wait for the shell's page to be drawn.
    return seen && seen->background == kWindowColour && seen->text_contrast >= 4.5 && seen->text_pixels >= 50;
  });
  ASSERT_TRUE(seen);
  EXPECT_TRUE(readable) << "text contrast " << seen->text_contrast << ":1 over #" << std::hex << seen->background
                        << std::dec << ", " << seen->text_pixels << " pixels at 4.5:1";
  EXPECT_EQ(seen->background, kWindowColour) << std::hex << seen->background;

  // The service comes back: the shell's retry shows its page at the same
  // address, which looks as it does on its own; so does the offline page.
  auto service = StandinService::start(kStandinPort);
  ASSERT_TRUE(service) << service.error().message;
  standin_ = std::move(*service);
  standin_->route("/", StandinResponse::html("<!doctype html><title>servicio</title><p id=t>servicio</p>"));
  ASSERT_TRUE(wait_until(30s, [&] { return tolerant([&] { return session_->title() == "servicio"; }); }))
      << "no retry brought it back";
  EXPECT_EQ(session_->current_url(), service_url());
  EXPECT_EQ(computed("html", "backgroundColor"), "rgba(0, 0, 0, 0)");
  EXPECT_EQ(computed("html", "color"), "rgb(0, 0, 0)");
  EXPECT_EQ(computed("body", "fontFamily"), "-webkit-standard");
  EXPECT_TRUE(wait_until(5s, [&] { return x_->pixel(window_, 600, 400) == kWindowColour; }));

  session_->navigate("shell://localhost/error.html");
  EXPECT_EQ(computed("body", "color"), "rgb(255, 255, 255)");
  EXPECT_NE(computed("body", "backgroundImage").find("linear-gradient"), std::string::npos);
  EXPECT_EQ(computed("html", "backgroundColor"), "rgba(0, 0, 0, 0)");
}

// The shell's standard error in `home`, kept by the redirect below.
std::filesystem::path stderr_file(const TestHome& home) { return home.root() / "shell-stderr.txt"; }
std::string stderr_redirect(const TestHome& home) { return "2>'" + stderr_file(home).string() + "'"; }
std::string said(const TestHome& home) { return read_file(stderr_file(home)).value_or(""); }

// Enter presses the focused button, which asks the service again; so does
// the shell, by itself, until the service answers. The stand-in here answers
// and cuts every connection short, so each try is seen; the shell names each
// try of its own on standard error before its request goes out, so a request
// beyond those is the button's, however late its timer fires.
TEST(LoadFailureRetry, EnterRetriesAndTheShellKeepsTryingUntilTheServiceAnswers) {
  TestHome home;
  auto service = StandinService::start(kStandinPort);
  ASSERT_TRUE(service) << service.error().message;
  auto& standin = **service;
  const std::string page = "<!doctype html><title>servicio</title><p>" + std::string(4000, 'x');
  standin.route("/", StandinResponse::cut(StandinResponse::streamed(StandinResponse::html(page), 4, 50ms), 1));
  auto session = start_standin_session(home, standin, stderr_redirect(home));
  ASSERT_TRUE(session) << session.error().message;
  auto x = X11Probe::open();
  ASSERT_TRUE(x) << x.error().message;
  auto windows = x->windows_titled(kProductName);
  ASSERT_EQ(windows.size(), 1u);

  auto on_failure_page = [&] {
    return tolerant([&] {
      return (*session)->execute("return document.activeElement ? document.activeElement.id : ''") == "reintentar";
    });
  };
  ASSERT_TRUE(wait_until(15s, on_failure_page));
  const auto tries = [&] { return standin.requests_for("/").size(); };
  const auto own_tries = [&] { return occurrences(said(home), kAnyTry); };
  // Every request for the page is the start page's hand-over, a try of the
  // shell's (named on standard error before its request goes out) or the
  // button's. Counted in this order (requests, then the shell's tries), more
  // requests than the hand-over and the shell's tries is the button's, however
  // late or early the shell's timer fires.
  const auto not_the_shells = [&] {
    const std::size_t requests = tries();
    return static_cast<long>(requests) - 1 - static_cast<long>(own_tries());
  };
  ASSERT_LE(not_the_shells(), 0) << "a request for the page came from elsewhere: " << said(home);
  ASSERT_TRUE(x->focus(windows.front()));
  ASSERT_TRUE(x->tap_key("Return"));
  ASSERT_TRUE(wait_until(30s, [&] { return not_the_shells() > 0; }))
      << "Enter did not retry: " << tries() << " requests; " << said(home);
  ASSERT_TRUE(wait_until(10s, on_failure_page));
  // The shell retries by itself, on its timer; once the service answers,
  // its page stays and the tries end.
  const std::size_t pressed = tries();
  const std::size_t timed = occurrences(said(home), kTryAfterWait);
  ASSERT_TRUE(wait_until(30s, [&] { return occurrences(said(home), kTryAfterWait) > timed && tries() > pressed; }))
      << "no retry of the shell's own: " << said(home);
  standin.route("/", StandinResponse::html("<!doctype html><title>servicio</title><p>servicio</p>"));
  ASSERT_TRUE(wait_until(30s, [&] { return tolerant([&] { return (*session)->title() == "servicio"; }); }));
  // Nothing retries a page that loaded: its commit was the shell's last
  // word, after any timer it armed and before any try.
  std::string log;
  EXPECT_TRUE(wait_until(10s,
                         [&] {
                           log = said(home);
                           const auto ended = log.rfind(kTriesEnded);
                           return ended != std::string::npos && log.rfind(kWillTry) < ended &&
                                  log.find(kAnyTry, ended) == std::string::npos;
                         }))
      << "the shell still means to try again: " << log;
}

// A form whose answer fails is not sent again, by the shell or by itself:
// the page says so and its button loads the address afresh as a GET.
TEST(LoadFailureRetry, AFailedFormSubmissionIsNeverSentAgain) {
  TestHome home;
  auto service = StandinService::start(kStandinPort);
  ASSERT_TRUE(service) << service.error().message;
  auto& standin = **service;
  standin.route("/caja", StandinResponse::html("<!doctype html><form method=post action=/pago>"
                                               "<input type=hidden name=importe value=100>"
                                               "<button id=pagar>Pagar</button></form>"));
  const std::string page = "<!doctype html><title>pagado</title><p>" + std::string(4000, 'x');
  standin.route("/pago", StandinResponse::cut(StandinResponse::streamed(StandinResponse::html(page), 4, 50ms), 1));
  auto session = start_standin_session(home, standin, stderr_redirect(home));
  ASSERT_TRUE(session) << session.error().message;
  auto& driver = **session;
  driver.navigate(standin.url("/caja"));
  driver.click(driver.find_element("#pagar"));
  const auto sent = [&](const std::string& method) {
    const auto all = standin.requests_for("/pago");
    return std::count_if(all.begin(), all.end(), [&](const auto& r) { return r.method == method; });
  };

  nlohmann::json shown;
  ASSERT_TRUE(wait_until(15s, [&] {
    return tolerant([&] {
      shown = driver.execute(
          "const e = document.activeElement;"
          "return {text: document.body ? document.body.innerText : '', label: e ? e.textContent : ''}");
      return shown["text"].get<std::string>().find("El formulario no se ha vuelto a enviar.") != std::string::npos;
    });
  })) << shown.dump();
  EXPECT_NE(shown["text"].get<std::string>().find("No se pudo cargar la respuesta del formulario"),
            std::string::npos);
  EXPECT_EQ(shown["label"], "Cargar la dirección de nuevo");
  // Once the page is shown the shell has decided: it will not try again.
  // (A plain page's decision is the line that gives its wait.)
  ASSERT_TRUE(wait_until(10s, [&] { return occurrences(said(home), kWillNotTry) >= 1; })) << said(home);
  EXPECT_EQ(occurrences(said(home), kWillTry), 0u) << said(home);
  EXPECT_EQ(occurrences(said(home), kAnyTry), 0u) << said(home);
  EXPECT_EQ(sent("POST"), 1);
  EXPECT_EQ(sent("GET"), 0);

  auto x = X11Probe::open();
  ASSERT_TRUE(x) << x.error().message;
  auto windows = x->windows_titled(kProductName);
  ASSERT_EQ(windows.size(), 1u);
  ASSERT_TRUE(x->focus(windows.front()));
  ASSERT_TRUE(x->tap_key("Return"));
  ASSERT_TRUE(wait_until(10s, [&] { return sent("GET") >= 1; })) << "the button loaded nothing";
  EXPECT_EQ(sent("POST"), 1);
}

INSTANTIATE_TEST_SUITE_P(Scheme, LoadFailurePage,
                         testing::Values(SchemeCase{"Dark", 1, true}, SchemeCase{"Light", 2, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvalis::e2e
