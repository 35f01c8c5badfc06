// The desktop pet's frame time in a real WebKitGTK window: loads the built pet lab page with the
// shell's webview settings (no GL compositing layers), lets the page time an idle figure and then
// an emote playing with particles (its "?bench=" mode), and prints the figures the page puts into
// its title. A benchmark: it prints figures and fails only when the page cannot be run.
//   hv-bench-pet-frames file:///…/pet-lab.html?bench=10&emote=floss
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>

namespace {

int status = 1;

void on_title(WebKitWebView* view, GParamSpec*, gpointer) {
  const char* title = webkit_web_view_get_title(view);
  if (!title || std::strncmp(title, "bench:", 6) != 0) return;
  if (std::strcmp(title, "bench:done") == 0) {
    gtk_main_quit();
    return;
  }
  for (const char* p = title + 6; *p; ++p) {
    if (p[0] == ' ' && p[1] == '|' && p[2] == ' ') {
      std::fputc('\n', stdout);
      p += 2;
    } else {
      std::fputc(*p, stdout);
    }
  }
  std::fputc('\n', stdout);
  std::fflush(stdout);
  status = 0;
}

gboolean on_timeout(gpointer) {
  std::fputs("hv-bench-pet-frames: the page gave no figures in time\n", stderr);
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("GDK_BACKEND")) gdk_set_allowed_backends("x11,*");
  if (!gtk_init_check(&argc, &argv)) {
    std::fputs("hv-bench-pet-frames: cannot open display\n", stderr);
    return 2;
  }
  if (argc < 2) {
    std::fputs("usage: hv-bench-pet-frames <address of pet-lab.html?bench=N&emote=ID>\n", stderr);
    return 2;
  }
  auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_allow_file_access_from_file_urls(settings, TRUE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, TRUE);
  webkit_settings_set_enable_webgl(settings, TRUE);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 750);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  g_signal_connect(view, "notify::title", G_CALLBACK(on_title), nullptr);
  gtk_widget_show_all(window);
  g_timeout_add_seconds(180, on_timeout, nullptr);
  webkit_web_view_load_uri(view, argv[1]);
  gtk_main();
  return status;
}
