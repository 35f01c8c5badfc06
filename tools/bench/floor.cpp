// hv-bench-floor: the smallest program that does what the shell does before it is ready.
//
// A hidden GTK 3 window with one WebKitGTK 4.1 webview loads a tiny page (index.html and one
// module script) from a custom URI scheme. The script reports ready through a script message
// handler; the program then shows the window, writes "ok" to the file named by
// HV_UPDATE_MARKER, and stays until it is killed. The window and the webview's storage are set
// up the way the shell sets up its own (size, frameless transparent window, storage and cache
// folders under XDG_STATE_HOME / XDG_CACHE_HOME), and nothing else: no commands, no threads of
// its own, no asset table. The start-up benchmark measures the shell against this program.
// With HV_FLOOR_SANDBOX=on its web process runs in WebKit's sandbox, as the shell's does, so that
// the benchmark can tell what the sandbox costs from what the shell itself adds.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr const char* kScheme = "hvfloor";
constexpr const char* kStartUri = "hvfloor://localhost/index.html";

constexpr const char* kIndexHtml = R"HTML(<!doctype html>
<html>
<head>
<meta charset="utf-8">
<title>floor</title>
<script type="module" src="./main.js"></script>
</head>
<body><div id="app"></div></body>
</html>
)HTML";

constexpr const char* kMainJs = R"JS(document.getElementById("app").textContent = "floor";
window.webkit.messageHandlers.ready.postMessage("ready");
)JS";

struct Floor {
  GtkWidget* window = nullptr;
  bool ready = false;
};

std::string dir_under(const char* var, const char* fallback_below_home, const char* leaf) {
  std::string base;
  if (const char* v = std::getenv(var); v && *v) {
    base = v;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home ? home : ".") + "/" + fallback_below_home;
  }
  return base + "/" + leaf;
}

void serve(WebKitURISchemeRequest* request, gpointer) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  const char* body = nullptr;
  const char* type = nullptr;
  if (path && std::strcmp(path, "/main.js") == 0) {
    body = kMainJs;
    type = "text/javascript";
  } else if (path && (std::strcmp(path, "/") == 0 || std::strcmp(path, "/index.html") == 0)) {
    body = kIndexHtml;
    type = "text/html";
  }
  if (!body) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  gsize size = std::strlen(body);
  GInputStream* stream = g_memory_input_stream_new_from_data(body, static_cast<gssize>(size), nullptr);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(size), type);
  g_object_unref(stream);
}

void on_ready(WebKitUserContentManager*, gpointer, gpointer data) {
  auto* floor = static_cast<Floor*>(data);
  if (floor->ready) return;
  floor->ready = true;
  gtk_widget_show(floor->window);
  if (const char* marker = std::getenv("HV_UPDATE_MARKER"); marker && *marker) {
    if (std::FILE* f = std::fopen(marker, "wbe")) {
      std::fputs("ok", f);
      std::fclose(f);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("GDK_BACKEND")) gdk_set_allowed_backends("x11,*");
  if (!gtk_init_check(&argc, &argv)) {
    std::fputs("hv-bench-floor: cannot open display\n", stderr);
    return 1;
  }

  static Floor floor;
  std::string data_dir = dir_under("XDG_STATE_HOME", ".local/state", "hv-bench-floor");
  std::string cache_dir = dir_under("XDG_CACHE_HOME", ".cache", "hv-bench-floor");
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  if (const char* sandbox = std::getenv("HV_FLOOR_SANDBOX"); sandbox && std::strcmp(sandbox, "on") == 0)
    webkit_web_context_set_sandbox_enabled(context, TRUE);
  webkit_web_context_register_uri_scheme(context, kScheme, serve, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-received::ready", G_CALLBACK(on_ready), &floor);
  if (!webkit_user_content_manager_register_script_message_handler(content, "ready")) {
    std::fputs("hv-bench-floor: the message handler could not be registered\n", stderr);
    return 1;
  }

  auto* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
  g_object_unref(context);
  g_object_unref(content);

  floor.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  auto* win = GTK_WINDOW(floor.window);
  gtk_window_set_title(win, "floor");
  gtk_window_set_default_size(win, 1280, 800);
  gtk_window_set_decorated(win, FALSE);
  gtk_window_set_position(win, GTK_WIN_POS_CENTER);
  if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(floor.window)))
    gtk_widget_set_visual(floor.window, visual);
  gtk_widget_set_app_paintable(floor.window, TRUE);
  GdkRGBA clear{0, 0, 0, 0};
  webkit_web_view_set_background_color(view, &clear);
  gtk_container_add(GTK_CONTAINER(win), GTK_WIDGET(view));
  g_signal_connect(floor.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_realize(floor.window);
  gtk_widget_show(GTK_WIDGET(view));

  webkit_web_view_load_uri(view, kStartUri);
  gtk_main();
  return 0;
}
