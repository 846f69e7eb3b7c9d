#pragma once

#include <functional>

namespace orvalis {

// Runs `task` on the default main context's thread. From the main thread it
// runs at the next loop iteration; from any other thread it is queued.
void post_to_main(std::function<void()> task);

}  // namespace orvalis
