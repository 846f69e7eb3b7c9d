#pragma once

namespace orvalis {

// Before anything else: reopen closed descriptors 0-2 on /dev/null (so no
// later open() lands on them), ignore SIGPIPE, and install a stack-overflow
// guard for SIGSEGV/SIGBUS on an alternate signal stack.
void install_process_guards();

}  // namespace orvalis
