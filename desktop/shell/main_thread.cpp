#include "desktop/shell/main_thread.h"

#include <glib.h>

namespace nuvrel::desktop {

void run_on_main_thread(std::function<void()> work) {
  GMainContext* context = g_main_context_default();
  if (g_main_context_is_owner(context)) {
    work();
    return;
  }
  // Always through a source of the main loop: g_main_context_invoke would run
  // `work` right here on this thread whenever the loop is not running yet.
  // Sources of one priority run in the order they were attached.
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(work)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  g_source_attach(source, context);
  g_source_unref(source);
}

}  // namespace nuvrel::desktop
