// A GTK window at (0,0), 200×200, that offers the files named by its
// arguments as a text/uri-list drag (an argument holding "://" is offered as
// the URI it is). Says "ready" once mapped and "drag-begin"/"drag-end" on
// stdout, so a test can wait on each step instead of sleeping.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

void say(const char* what) {
  std::printf("%s\n", what);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <file or uri>...\n", argv[0]);
    return 2;
  }
  static std::vector<gchar*> uris;
  for (int i = 1; i < argc; ++i) {
    gchar* uri = std::strstr(argv[i], "://") ? g_strdup(argv[i]) : g_filename_to_uri(argv[i], nullptr, nullptr);
    if (!uri) return 2;
    uris.push_back(uri);
  }
  uris.push_back(nullptr);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Drag Source");
  gtk_window_set_default_size(GTK_WINDOW(window), 200, 200);
  gtk_window_move(GTK_WINDOW(window), 0, 0);
  GtkWidget* box = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(window), box);

  GtkTargetEntry target{const_cast<gchar*>("text/uri-list"), 0, 0};
  gtk_drag_source_set(box, GDK_BUTTON1_MASK, &target, 1, GDK_ACTION_COPY);
  auto supply = +[](GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer) {
    gtk_selection_data_set_uris(data, uris.data());
  };
  g_signal_connect(box, "drag-data-get", G_CALLBACK(supply), nullptr);
  g_signal_connect(box, "drag-begin", G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gpointer) { say("drag-begin"); }),
                   nullptr);
  g_signal_connect(box, "drag-end", G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gpointer) { say("drag-end"); }),
                   nullptr);
  g_signal_connect(window, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean {
                     say("ready");
                     return FALSE;
                   }),
                   nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
