#include "bridge/key_mismatch_reporter.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace orvalis {
namespace {

// Reads what arrives within `budget` after the first byte.
std::string drain(int fd, std::chrono::milliseconds budget) {
  std::string text;
  char buffer[65536];
  pollfd p{fd, POLLIN, 0};
  while (poll(&p, 1, static_cast<int>(budget.count())) > 0) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

std::size_t lines_in(const std::string& text) {
  std::size_t n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

TEST(KeyMismatchReporter, AFullPipeNeverBlocksTheCallerAndAFloodIsSummedUp) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // Fill the pipe to the brim, then make writes block again.
  ASSERT_EQ(fcntl(fds[1], F_SETFL, O_NONBLOCK), 0);
  const std::string filler(4096, 'f');
  std::size_t filled = 0;
  while (write(fds[1], filler.data(), filler.size()) > 0) filled += filler.size();
  ASSERT_EQ(fcntl(fds[1], F_SETFL, 0), 0);

  {
    KeyMismatchReporter reporter(fds[1]);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 100000; ++i) reporter.report();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << "report() waited on the pipe";

    // Emptying the pipe lets the writer go on: a few lines and one count.
    std::string text = drain(fds[0], std::chrono::milliseconds(1500));
    ASSERT_GE(text.size(), filled);
    text.erase(0, filled);
    EXPECT_LE(lines_in(text), 20u) << text;
    EXPECT_NE(text.find(kKeyMismatchLine), std::string::npos);
    EXPECT_NE(text.find("more such calls)"), std::string::npos) << text;
  }
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
}  // namespace orvalis
