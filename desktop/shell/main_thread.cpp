#include "desktop/shell/main_thread.h"

#include <glib.h>

namespace nuvrel::desktop {

void run_on_main_thread(std::function<void()> work) {
  // g_main_context_invoke would run the work on the calling thread whenever
  // that thread can take the context, as a worker can before the main loop
  // runs; GTK and WebKit must never be touched from there, so work from any
  // thread that does not own the running loop waits for the loop.
  if (g_main_context_is_owner(g_main_context_default())) {
    work();
    return;
  }
  auto* boxed = new std::function<void()>(std::move(work));
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  g_source_attach(source, g_main_context_default());
  g_source_unref(source);
}

}  // namespace nuvrel::desktop
