#include "support/main_thread.hpp"

#include "support/glib_ptr.hpp"

namespace orvalis {

namespace {

// An idle source, unlike g_main_context_invoke, is dispatched by the loop
// even when the caller owns the context; attaching one is thread-safe and
// wakes the loop.
void attach_idle(std::function<void()> task, int priority, GMainContext* context) {
  GRefPtr<GSource> source(g_idle_source_new());
  g_source_set_priority(source.get(), priority);
  g_source_set_callback(
      source.get(),
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(task)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  g_source_attach(source.get(), context ? context : g_main_context_default());
}

}  // namespace

void defer(std::function<void()> task, int priority, GMainContext* context) {
  attach_idle(std::move(task), priority, context);
}

void post_to_main(std::function<void()> task, GMainContext* context) {
  attach_idle(std::move(task), G_PRIORITY_DEFAULT, context);
}

}  // namespace orvalis
