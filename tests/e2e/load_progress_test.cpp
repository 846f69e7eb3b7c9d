// A slow top-level load shows a slim bar of the engine's progress along the
// top of the view, gone once the page has loaded; a fast one shows nothing;
// neither ever shows white there. The top rows are sampled on a thread of
// their own while the driver loads the page.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "harness/build_paths.hpp"
#include "harness/standin_service.hpp"
#include "harness/standin_session.hpp"
#include "harness/test_home.hpp"
#include "harness/web_driver_session.hpp"
#include "harness/x11_probe.hpp"

namespace orvalis::e2e {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kBarColour = 0xA78BFA;
constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr int kBand = 6;  // rows sampled: the bar is 3 high

constexpr const char* kPage =
    "<!doctype html><meta charset=utf-8><title>%T</title>"
    "<style>html,body{margin:0;background:#1e1b4b;color:#fff}p{margin-top:200px}</style><p>%T";

std::string page(const std::string& title) {
  std::string out = kPage;
  for (auto at = out.find("%T"); at != std::string::npos; at = out.find("%T")) out.replace(at, 2, title);
  return out;
}

// What the top band showed while it was watched.
class TopBandWatch {
 public:
  TopBandWatch(XWindowId window, int width) : window_(window), width_(width) {
    thread_ = std::thread([this] { run(); });
  }
  ~TopBandWatch() { stop(); }
  void stop() {
    done_ = true;
    if (thread_.joinable()) thread_.join();
  }
  int most_bar_pixels() const { return most_bar_; }
  int last_bar_pixels() const { return last_bar_; }
  int white_pixels() const { return white_; }
  int samples() const { return samples_; }

 private:
  void run() {
    auto x = X11Probe::open();
    if (!x) return;
    while (!done_) {
      auto area = x->pixels(window_, 0, 0, width_, kBand);
      if (!area) continue;
      int bar = 0, white = 0;
      for (std::uint32_t rgb : area->rgb) {
        bar += rgb == kBarColour;
        white += rgb == kWhite;
      }
      last_bar_ = bar;
      if (bar > most_bar_) most_bar_ = bar;
      white_ += white;
      ++samples_;
    }
  }

  XWindowId window_;
  int width_;
  std::atomic<bool> done_{false};
  std::atomic<int> most_bar_{0}, last_bar_{0}, white_{0}, samples_{0};
  std::thread thread_;
};

class LoadProgress : public testing::Test {
 protected:
  void SetUp() override {
    auto service = StandinService::start(kStandinPort);
    ASSERT_TRUE(service) << service.error().message;
    standin_ = std::move(*service);
    standin_->route("/rapido", StandinResponse::html(page("rapido")));
    // About five seconds: the document in five pieces a second apart.
    standin_->route("/lento", StandinResponse::streamed(
                                  StandinResponse::html(page("lento") + std::string(5000, ' ')), 5, 1000ms));
    auto session = start_standin_session(home_, *standin_);
    ASSERT_TRUE(session) << session.error().message;
    session_ = std::move(*session);
    auto x = X11Probe::open();
    ASSERT_TRUE(x) << x.error().message;
    x_.emplace(std::move(*x));
    auto windows = x_->windows_titled(kProductName);
    ASSERT_EQ(windows.size(), 1u);
    window_ = windows.front();
    auto geometry = x_->geometry(window_);
    ASSERT_TRUE(geometry);
    width_ = geometry->width;
    // Settle on a plain page of the same colours first.
    session_->navigate(standin_->url("/rapido"));
    ASSERT_EQ(session_->title(), "rapido");
  }

  TestHome home_;
  std::unique_ptr<StandinService> standin_;
  std::unique_ptr<WebDriverSession> session_;
  std::optional<X11Probe> x_;
  XWindowId window_ = 0;
  int width_ = 0;
};

TEST_F(LoadProgress, ASlowLoadShowsTheBarUntilItEnds) {
  TopBandWatch watch(window_, width_);
  session_->navigate(standin_->url("/lento"));  // returns once the page has loaded
  ASSERT_EQ(session_->title(), "lento");
  EXPECT_EQ(standin_->streams_delivered("/lento"), 1);
  // Gone once the page has loaded.
  EXPECT_TRUE(wait_until(5s,
                         [&] {
                           const int seen = watch.samples();
                           return wait_until(2s, [&] { return watch.samples() > seen; }) &&
                                  watch.last_bar_pixels() == 0;
                         }))
      << "the bar stayed: " << watch.last_bar_pixels() << " pixels";
  watch.stop();
  EXPECT_GT(watch.most_bar_pixels(), 3 * 40) << "no bar in " << watch.samples() << " samples";
  EXPECT_EQ(watch.white_pixels(), 0);
}

// Fast is what the page's own timing says: a load that ended well inside the
// bar's delay. On a busy machine a load may take longer and rightly show the
// bar; such a load proves nothing and the next one is tried.
TEST_F(LoadProgress, AFastLoadShowsNothing) {
  constexpr double kFastMs = 150;  // the bar waits 400 ms
  for (int attempt = 0; attempt < 20; ++attempt) {
    TopBandWatch watch(window_, width_);
    session_->navigate(standin_->url("/rapido?" + std::to_string(attempt)));  // returns once it has loaded
    ASSERT_EQ(session_->title(), "rapido");
    const double took =
        session_->execute("return performance.getEntriesByType('navigation')[0].loadEventEnd").get<double>();
    // The page drawn as loaded, then some more samples of the band.
    ASSERT_EQ(session_->execute_async("const done = arguments[0];"
                                      "requestAnimationFrame(() => requestAnimationFrame(() => done(true)));"),
              true);
    const int seen = watch.samples();
    ASSERT_TRUE(wait_until(5s, [&] { return watch.samples() > seen + 20; }));
    watch.stop();
    EXPECT_EQ(watch.white_pixels(), 0);
    if (took >= kFastMs) continue;
    EXPECT_EQ(watch.most_bar_pixels(), 0) << "a bar for a load of " << took << " ms";
    return;
  }
  GTEST_SKIP() << "no load here was fast enough to tell";
}

}  // namespace
}  // namespace orvalis::e2e
