#pragma once

#include <memory>

namespace orvalis {

// Writes the one line that a call with a wrong bridge key leaves on standard
// error, without either key. The line is written by a thread of its own, so
// a full or closed pipe never blocks the caller; a flood is rate-limited to a
// few lines a second plus a count of the calls not reported one by one, so
// memory stays bounded whatever the page sends.
class KeyMismatchReporter {
 public:
  explicit KeyMismatchReporter(int fd);
  ~KeyMismatchReporter();
  KeyMismatchReporter(const KeyMismatchReporter&) = delete;
  KeyMismatchReporter& operator=(const KeyMismatchReporter&) = delete;

  // Never blocks on the descriptor.
  void report();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

inline constexpr const char* kKeyMismatchLine =
    "bridge call dropped: its invoke key does not match this process's key";

}  // namespace orvalis
