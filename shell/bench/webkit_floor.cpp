// The floor the studio's start-up is measured against: a bare GTK window with a WebKitGTK view
// showing a trivial page, nothing else. Closing the window ends it.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Morlix start-up floor");
  gtk_window_set_default_size(GTK_WINDOW(window), 1080, 800);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view),
                            "<body style=\"background:#0b1220;color:#fff;font:32px sans-serif\">"
                            "<h1 style=\"margin-top:40vh;text-align:center\">Start-up floor</h1></body>",
                            "about:blank");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
