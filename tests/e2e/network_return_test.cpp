// The failure page retries as soon as the desktop reports that the network
// is back, without waiting for its next timed try. Each test runs in a
// network namespace of its own with loopback only: GLib's monitor (netlink
// here) counts the network as gone until a default route appears, which the
// test adds.
#include <gtest/gtest.h>

#include <cstdlib>

#include "harness/build_paths.hpp"
#include "harness/shell_process.hpp"
#include "harness/standin_service.hpp"

namespace orvalis::e2e {
namespace {

using namespace std::chrono_literals;

TEST(NetworkReturn, TheFailurePageRetriesAsSoonAsTheNetworkIsBack) {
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

  // The first load fails; the first timed try is 3 s after the page is
  // shown, the next 6 s after that one.
  ASSERT_TRUE(wait_until(20s, [&] { return tries() >= 1; })) << shell->describe();
  ASSERT_TRUE(wait_until(10s, [&] { return tries() > 1; })) << shell->describe();
  const std::size_t timed = tries();
  ASSERT_EQ(std::system("ip route add default dev lo"), 0) << "cannot add a default route";
  const auto back = Clock::now();
  ASSERT_TRUE(wait_until(10s, [&] { return tries() > timed; })) << shell->describe();
  EXPECT_LT(Clock::now() - back, 3s) << "the try came on the timer, not with the network";
  EXPECT_FALSE(shell->poll()) << shell->describe();
}

}  // namespace
}  // namespace orvalis::e2e
