#include "bridge/key_mismatch_reporter.hpp"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

namespace orvalis {
namespace {

// Lines written one by one per second; the rest are counted.
constexpr std::uint64_t kLinesPerBurst = 8;

void write_all(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a closed or broken descriptor: the line is lost, nothing else
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

struct KeyMismatchReporter::State {
  int fd;
  std::mutex mutex;
  std::condition_variable wake;
  std::uint64_t pending = 0;
  bool stop = false;
  bool started = false;
  // Only a writer waiting for work is woken: during its pause between bursts
  // a flood's calls are only counted (a wake per call cost each one a
  // system call and the writer a pointless turn).
  bool waiting_for_work = false;

  void run() {
    std::unique_lock lock(mutex);
    while (true) {
      waiting_for_work = true;
      wake.wait(lock, [&] { return stop || pending > 0; });
      waiting_for_work = false;
      if (stop) return;
      const std::uint64_t count = pending;
      pending = 0;
      lock.unlock();
      const std::uint64_t lines = count < kLinesPerBurst ? count : kLinesPerBurst;
      std::string text;
      for (std::uint64_t i = 0; i < lines; ++i) text += std::string(kKeyMismatchLine) + "\n";
      if (count > lines)
        text += std::string(kKeyMismatchLine) + " (" + std::to_string(count - lines) + " more such calls)\n";
      write_all(fd, text);
      lock.lock();
      // At most one burst a second.
      wake.wait_for(lock, std::chrono::seconds(1), [&] { return stop; });
      if (stop) return;
    }
  }
};

KeyMismatchReporter::KeyMismatchReporter(int fd) : state_(std::make_shared<State>()) { state_->fd = fd; }

KeyMismatchReporter::~KeyMismatchReporter() {
  std::lock_guard lock(state_->mutex);
  state_->stop = true;
  state_->wake.notify_all();
}

void KeyMismatchReporter::report() {
  std::lock_guard lock(state_->mutex);
  ++state_->pending;
  if (!state_->started) {
    // The writer may stay blocked on a full pipe: it is detached and holds the
    // state itself, so nothing waits for it.
    try {
      std::thread([state = state_] { state->run(); }).detach();
      state_->started = true;
    } catch (const std::system_error&) {
      // No thread, no line; the call is dropped all the same.
    }
  }
  if (state_->waiting_for_work) state_->wake.notify_one();
}

}  // namespace orvalis
