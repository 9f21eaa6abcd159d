/*
 * Turns GTK's drag signals on the web view into the events drag-enter, drag-over, drag-leave and
 * drag-drop for the page. Paths come asynchronously: a motion or a drop asks for the data, and
 * on_data sends the event once it arrives. The handlers share one DropState, whose flags tell
 * on_data what the arriving data is for.
 */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "desktop/shell/idle_call.h"
#include "desktop/shell/main_window.h"
#include "desktop/shell/platform_calls.h"

namespace nuvrel::desktop {
namespace {

using nlohmann::ordered_json;

// One drag of files over the window, from its entry to its drop or exit.
struct DropState {
  MainWindow* window = nullptr;
  GdkAtom uri_list = GDK_NONE;
  bool inside = false;        // drag-enter was sent for this drag
  bool asked_entry = false;   // waiting for the paths of drag-enter
  // Set by on_drop until its data arrives; it makes on_data send drag-drop rather than drag-enter
  // and keeps a deferred leave quiet.
  bool dropping = false;
  // The leave that may still turn out to be a drop; it goes with the state.
  IdleCall pending_leave;
};

bool carries_files(GtkWidget* widget, GdkDragContext* context, DropState& state) {
  for (GList* item = gdk_drag_context_list_targets(context); item; item = item->next) {
    if (GDK_POINTER_TO_ATOM(item->data) == state.uri_list) return true;
  }
  (void)widget;
  return false;
}

ordered_json position(int x, int y) { return ordered_json{{"x", x}, {"y", y}}; }

void emit(DropState& state, const char* name, ordered_json paths, int x, int y) {
  ordered_json payload;
  payload["paths"] = std::move(paths);
  payload["position"] = position(x, y);
  state.window->emit_json_event(name, payload);
}

ordered_json paths_of(GtkSelectionData* data) {
  ordered_json paths = ordered_json::array();
  gchar** uris = gtk_selection_data_get_uris(data);
  for (gchar** uri = uris; uri && *uri; ++uri) {
    // A URI that names no local file, such as an http address, gives null and is skipped, so the
    // list can be shorter than the selection or empty.
    if (gchar* path = g_filename_from_uri(*uri, nullptr, nullptr)) {
      paths.push_back(path);
      g_free(path);
    }
  }
  g_strfreev(uris);
  return paths;
}

gboolean on_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
  auto& state = *static_cast<DropState*>(data);
  if (!carries_files(widget, context, state)) return FALSE;
  // Motion shows that the drag is still over the view, so a leave waiting for idle time no longer
  // counts.
  state.pending_leave.cancel();
  // Paths are asked for once per entry. Motions before they arrive send nothing, so drag-over
  // follows drag-enter.
  if (!state.inside && !state.asked_entry) {
    state.asked_entry = true;
    gtk_drag_get_data(widget, context, state.uri_list, time);
  } else if (state.inside) {
    emit(state, "drag-over", ordered_json::array(), x, y);
  }
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  return TRUE;
}

void on_leave(GtkWidget* widget, GdkDragContext* context, guint, gpointer data) {
  auto& state = *static_cast<DropState*>(data);
  if (!state.inside && !state.asked_entry) return;
  // This signal has no return value to stop it, so it is stopped by name to keep the web view's
  // own handler from running.
  g_signal_stop_emission_by_name(widget, "drag-leave");
  (void)context;
  // GTK sends a leave right before every drop: wait to see which it is.
  state.pending_leave.schedule([&state] {
    // The flags are read at idle time, not at the leave. If the drop's data has already come,
    // on_data has cleared inside as well, so no drag-leave follows the drop.
    if (!state.dropping && state.inside) emit(state, "drag-leave", ordered_json::array(), 0, 0);
    if (!state.dropping) state.inside = state.asked_entry = false;
  });
}

gboolean on_drop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time, gpointer data) {
  auto& state = *static_cast<DropState*>(data);
  if (!carries_files(widget, context, state)) return FALSE;
  // Set before the request, so on_data sees a drop however soon the data comes.
  state.dropping = true;
  gtk_drag_get_data(widget, context, state.uri_list, time);
  return TRUE;
}

void on_data(GtkWidget* widget, GdkDragContext* context, gint x, gint y, GtkSelectionData* data, guint,
             guint time, gpointer user) {
  auto& state = *static_cast<DropState*>(user);
  if (gtk_selection_data_get_target(data) != state.uri_list || (!state.dropping && !state.asked_entry)) return;
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  if (state.dropping) {
    emit(state, "drag-drop", paths_of(data), x, y);
    // Reports success, and the FALSE tells the source not to delete its files.
    gtk_drag_finish(context, TRUE, FALSE, time);
    state.dropping = state.inside = state.asked_entry = false;
    return;
  }
  state.inside = true;
  emit(state, "drag-enter", paths_of(data), x, y);
}

}  // namespace

void install_file_drop(MainWindow& window) {
  auto* state = new DropState;
  state->window = &window;
  state->uri_list = gdk_atom_intern_static_string("text/uri-list");
  GtkWidget* view = GTK_WIDGET(window.web_view());
  // The view owns the state and deletes it when it is finalized, which also cancels a pending
  // leave.
  g_object_set_data_full(G_OBJECT(view), "nuvrel-file-drop", state, [](gpointer p) { delete static_cast<DropState*>(p); });
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_motion), state);
  g_signal_connect(view, "drag-leave", G_CALLBACK(on_leave), state);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drop), state);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_data), state);
}

}  // namespace nuvrel::desktop
