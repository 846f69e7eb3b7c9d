#include "window/file_drop_target.hpp"

#include <optional>
#include <string>

#include "support/glib_ptr.hpp"
#include "window/uri_list_paths.hpp"

namespace orvalis {

namespace {

GdkAtom uri_list_atom() { return gdk_atom_intern_static_string("text/uri-list"); }

}  // namespace

FileDropTarget::FileDropTarget(GtkWidget* widget, std::string label, EventSink* events)
    : widget_(widget), label_(std::move(label)), events_(events) {
  connections_.push_back(connect<gboolean(GtkWidget*, GdkDragContext*, gint, gint, guint)>(
      widget_, "drag-motion", [this](GtkWidget* w, GdkDragContext* ctx, gint x, gint y, guint time) -> gboolean {
        if (!carries_files(ctx)) return FALSE;
        x_ = x;
        y_ = y;
        if (!entered_) {
          entered_ = true;
          ++pending_enter_;
          gtk_drag_get_data(w, ctx, uri_list_atom(), time);  // drag-enter waits for the paths
        } else {
          emit("shell://drag-over", {{"position", position(x, y)}});
        }
        gdk_drag_status(ctx, GDK_ACTION_COPY, time);
        return TRUE;
      }));
  connections_.push_back(connect<void(GtkWidget*, GdkDragContext*, guint)>(
      widget_, "drag-leave", [this](GtkWidget* w, GdkDragContext* ctx, guint) {
        if (!carries_files(ctx)) return;
        g_signal_stop_emission_by_name(w, "drag-leave");
        // The toolkit sends drag-leave right before drag-drop too: decide later.
        if (!leave_later_.armed())
          leave_later_.arm(
              std::chrono::milliseconds(0),
              [this] {
                if (!dropping_ && entered_) {
                  entered_ = false;
                  emit("shell://drag-leave", nullptr);
                }
              },
              G_PRIORITY_DEFAULT_IDLE);
      }));
  connections_.push_back(connect<gboolean(GtkWidget*, GdkDragContext*, gint, gint, guint)>(
      widget_, "drag-drop", [this](GtkWidget* w, GdkDragContext* ctx, gint x, gint y, guint time) -> gboolean {
        if (!carries_files(ctx)) return FALSE;
        dropping_ = true;
        x_ = x;
        y_ = y;
        gtk_drag_get_data(w, ctx, uri_list_atom(), time);
        return TRUE;
      }));
  connections_.push_back(connect<void(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData*, guint, guint)>(
      widget_, "drag-data-received",
      [this](GtkWidget* w, GdkDragContext* ctx, gint, gint, GtkSelectionData* data, guint, guint time) {
        // Only answers to this object's own requests: the engine asks for the
        // same target when the page drags one of its links.
        if (gtk_selection_data_get_target(data) != uri_list_atom() || (pending_enter_ == 0 && !dropping_)) return;
        g_signal_stop_emission_by_name(w, "drag-data-received");
        nlohmann::json paths = nlohmann::json::array();
        if (char** uris = gtk_selection_data_get_uris(data)) {
          for (char** uri = uris; *uri; ++uri)
            if (auto path = local_path_of_uri(*uri)) paths.push_back(std::move(*path));
          g_strfreev(uris);
        }
        if (pending_enter_ > 0) {
          // The answer to drag-enter's request; the drop's own answer follows.
          --pending_enter_;
          emit("shell://drag-enter", {{"paths", paths}, {"position", position(x_, y_)}});
          return;
        }
        if (dropping_) {
          dropping_ = false;
          entered_ = false;
          emit("shell://drag-drop", {{"paths", paths}, {"position", position(x_, y_)}});
          gtk_drag_finish(ctx, TRUE, FALSE, time);
        }
      }));
}

FileDropTarget::~FileDropTarget() = default;

bool FileDropTarget::carries_files(GdkDragContext* context) const {
  // A drag that started in this process is the page's own (a link or image).
  // The engine does not always start its drags through the toolkit's drag
  // API, so its source window is checked too: only windows of this process
  // carry a widget as user data.
  if (gtk_drag_get_source_widget(context)) return false;
  if (GdkWindow* source = gdk_drag_context_get_source_window(context)) {
    gpointer owner = nullptr;
    gdk_window_get_user_data(source, &owner);
    if (owner) return false;
  }
  for (GList* t = gdk_drag_context_list_targets(context); t; t = t->next)
    if (GDK_POINTER_TO_ATOM(t->data) == uri_list_atom()) return true;
  return false;
}

nlohmann::json FileDropTarget::position(int x, int y) const {
  const int scale = gtk_widget_get_scale_factor(widget_);
  return {{"x", x * scale}, {"y", y * scale}};
}

void FileDropTarget::emit(std::string_view event, nlohmann::json payload) {
  if (events_) events_->emit(label_, event, payload);
}

}  // namespace orvalis
