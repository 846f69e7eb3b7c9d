#pragma once

#include <glib.h>

#include <functional>

namespace orvalis {

// Runs `task` at a later iteration of `context`'s loop (the default main
// context when null), never inside the caller's stack: what the caller is in
// the middle of (a signal emission, a walk over a table) is over by then.
// For the thread that runs that loop; `priority` as for an idle source.
void defer(std::function<void()> task, int priority = G_PRIORITY_DEFAULT, GMainContext* context = nullptr);

// Queues `task` from any thread to run on the thread of `context`'s loop (the
// default main context when null). Like defer, it never runs at once, not
// even when called on that thread.
void post_to_main(std::function<void()> task, GMainContext* context = nullptr);

}  // namespace orvalis
