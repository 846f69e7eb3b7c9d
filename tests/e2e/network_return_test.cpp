// The failure page retries as soon as the desktop reports that the network
// is back, without waiting for its next timed try. The test runs in a
// network namespace of its own with loopback only: GLib's monitor (netlink
// here) counts the network as gone until a default route appears, which the
// test adds there (never outside a namespace of its own).
#include <gtest/gtest.h>

#include <cstdlib>

#include "failure_page_lines.hpp"
#include "harness/build_paths.hpp"
#include "harness/shell_process.hpp"
#include "harness/standin_service.hpp"

namespace orvalis::e2e {
namespace {

using namespace std::chrono_literals;

TEST(NetworkReturn, TheFailurePageRetriesAsSoonAsTheNetworkIsBack) {
  // The display session says so once it has made the test's own namespace.
  if (!std::getenv("SHELL_E2E_OWN_NETWORK_NAMESPACE"))
    GTEST_SKIP() << "not in a network namespace of its own: the machine's routes are not the test's to change";
  if (std::system("ip route show default | grep -q . ") == 0)
    GTEST_SKIP() << "this namespace already has a default route: the network cannot come back";
  auto service = StandinService::start(kStandinPort);
  ASSERT_TRUE(service) << service.error().message;
  auto& standin = **service;
  // Every try is answered and cut short: a failed load the stand-in sees.
  const std::string page = "<!doctype html><title>servicio</title><p>" + std::string(4000, 'x');
  standin.route("/", StandinResponse::cut(StandinResponse::streamed(StandinResponse::html(page), 4, 50ms), 1));
  auto shell = ShellProcess::launch({.executable = kStandinShellExecutable});
  ASSERT_TRUE(shell) << shell.error().message;
  const auto tries = [&] { return standin.requests_for("/").size(); };
  const auto said = [&](std::string_view line) { return occurrences(shell->stderr_text(), line); };

  // The first load fails and the page tries again on its timer; with no
  // network, never for the network.
  ASSERT_TRUE(wait_until(30s, [&] { return said(kTryAfterWait) >= 1 && tries() > 1; })) << shell->describe();
  ASSERT_EQ(said(kTryNetworkBack), 0u) << shell->describe();
  const std::size_t before = tries();
  ASSERT_EQ(std::system("ip route add default dev lo"), 0) << "cannot add a default route";
  // The next try names the network as its cause (a timed one names its wait)
  // and reaches the service.
  ASSERT_TRUE(wait_until(30s, [&] { return said(kTryNetworkBack) >= 1; }))
      << "no try for the network: " << shell->describe();
  EXPECT_TRUE(wait_until(10s, [&] { return tries() > before; })) << shell->describe();
  EXPECT_FALSE(shell->poll()) << shell->describe();
}

}  // namespace
}  // namespace orvalis::e2e
