// A plain GTK window with known facts (title, size, minimum, icon, colour),
// for checking the X11 probe without depending on the shell. Reports pointer
// buttons on stdout and exits 0 when asked to close.
#include <gtk/gtk.h>

#include <cstdio>

namespace {

GdkPixbuf* make_icon() {
  // 4x4 RGBA: red top-left, green top-right, blue bottom-left, white elsewhere.
  GdkPixbuf* icon = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 4, 4);
  gdk_pixbuf_fill(icon, 0xFFFFFFFF);
  guchar* pixels = gdk_pixbuf_get_pixels(icon);
  int stride = gdk_pixbuf_get_rowstride(icon);
  auto put = [&](int x, int y, guchar r, guchar g, guchar b) {
    guchar* p = pixels + y * stride + x * 4;
    p[0] = r;
    p[1] = g;
    p[2] = b;
    p[3] = 255;
  };
  put(0, 0, 255, 0, 0);
  put(3, 0, 0, 255, 0);
  put(0, 3, 0, 0, 255);
  return icon;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Probe Target");
  gtk_window_set_default_size(GTK_WINDOW(window), 300, 200);
  GdkGeometry hints{};
  hints.min_width = 250;
  hints.min_height = 150;
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_move(GTK_WINDOW(window), 100, 50);
  GdkPixbuf* icon = make_icon();
  gtk_window_set_icon(GTK_WINDOW(window), icon);
  g_object_unref(icon);

  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, "window { background-color: #123456; }", -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);

  gtk_widget_add_events(window, GDK_BUTTON_PRESS_MASK);
  g_signal_connect(window, "button-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventButton* event, gpointer) {
                     std::printf("press %u\n", event->button);
                     std::fflush(stdout);
                     return FALSE;
                   }),
                   nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
