/*
 * Converts between GTK's logical pixels and the device pixels used in monitor data, window events
 * and set_position, by multiplying or dividing by the integer scale factor. events_connect gives a
 * window one Watch record that its four signal handlers share; they compare size, place and scale
 * with it and pass changes on through send, while focus events go out unfiltered. Placing a window
 * and reporting its moves both depend on positions_supported. Pictures cross between tightly
 * packed RGBA bytes and GdkPixbuf, whose rows may be padded.
 */
#include "platform/gtk/window_ops.hpp"

#include <cmath>
#include <cstring>

namespace hv::gtkwin {
namespace {

// GDK gives the geometry in logical pixels: a monitor 1920 wide at x 1920 with scale 2 comes out
// as 3840 wide at x 3840.
MonitorInfo info_of(GdkMonitor* m) {
  GdkRectangle r{};
  gdk_monitor_get_geometry(m, &r);
  int s = gdk_monitor_get_scale_factor(m);
  if (s < 1) s = 1;
  return MonitorInfo{r.x * s, r.y * s, r.width * s, r.height * s, static_cast<double>(s)};
}

int to_int(double v) { return static_cast<int>(std::lround(v)); }

// What one window reported last, so that only changes become events.
struct Watch {
  std::string label;
  std::function<void(const WindowEvent&)> handler;
  // Starting values no real window reports, so the first configure event always counts as a
  // change.
  int x = INT32_MIN, y = INT32_MIN;
  int width = -1, height = -1;
  int scale = 0;
};

// Exceptions from the handler end here, because they must not unwind through GTK's C frames.
void send(Watch* w, WindowEvent e) {
  e.label = w->label;
  try {
    w->handler(e);
  } catch (...) {
  }
}

gboolean on_focus(GtkWidget* widget, GdkEventFocus* event, gpointer data) {
  auto* w = static_cast<Watch*>(data);
  bool in = event->in != 0;
  if (in) gtk_window_set_urgency_hint(GTK_WINDOW(widget), FALSE);
  WindowEvent e;
  e.kind = WindowEvent::Kind::Focused;
  e.focused = in;
  send(w, e);
  // FALSE lets GTK's own focus handling run after this.
  return FALSE;
}

// Sizes and places are compared in logical pixels and scaled only when sent: 800 wide at scale 2
// is reported as 1600.
gboolean on_configure(GtkWidget* widget, GdkEventConfigure* event, gpointer data) {
  auto* w = static_cast<Watch*>(data);
  int s = gtk_widget_get_scale_factor(widget);
  if (event->width != w->width || event->height != w->height) {
    w->width = event->width;
    w->height = event->height;
    WindowEvent e;
    e.kind = WindowEvent::Kind::Resized;
    e.width = static_cast<unsigned>(std::max(event->width, 0) * s);
    e.height = static_cast<unsigned>(std::max(event->height, 0) * s);
    send(w, e);
  }
  if (!positions_supported()) return FALSE;
  // The outer frame's corner: the frame extents where a window manager decorates, else the
  // window itself.
  int x = event->x, y = event->y;
  if (GdkWindow* gw = gtk_widget_get_window(widget)) {
    GdkRectangle frame{};
    gdk_window_get_frame_extents(gw, &frame);
    x = frame.x;
    y = frame.y;
  }
  if (x != w->x || y != w->y) {
    w->x = x;
    w->y = y;
    WindowEvent e;
    e.kind = WindowEvent::Kind::Moved;
    e.x = x * s;
    e.y = y * s;
    send(w, e);
  }
  return FALSE;
}

void on_scale(GObject* object, GParamSpec*, gpointer data) {
  auto* w = static_cast<Watch*>(data);
  int s = gtk_widget_get_scale_factor(GTK_WIDGET(object));
  // events_connect fills in the starting scale, so a notification that repeats it sends nothing.
  if (s == w->scale) return;
  w->scale = s;
  WindowEvent e;
  e.kind = WindowEvent::Kind::ScaleChanged;
  e.scale = s;
  send(w, e);
}

}  // namespace

bool positions_supported() {
  // Asked by type name, which keeps the X11 headers (and their macros) out.
  GdkDisplay* d = gdk_display_get_default();
  return d && std::strcmp(G_OBJECT_TYPE_NAME(d), "GdkX11Display") == 0;
}

std::optional<MonitorInfo> monitor_of(GtkWindow* window) {
  GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(window));
  GdkDisplay* d = gdk_display_get_default();
  // A window has no GdkWindow until it is realized, so there is no answer before then.
  if (!gw || !d) return std::nullopt;
  GdkMonitor* m = gdk_display_get_monitor_at_window(d, gw);
  if (!m) return std::nullopt;
  return info_of(m);
}

std::optional<MonitorInfo> monitor_primary() {
  GdkDisplay* d = gdk_display_get_default();
  GdkMonitor* m = d ? gdk_display_get_primary_monitor(d) : nullptr;
  if (!m) return std::nullopt;
  return info_of(m);
}

Result<std::vector<MonitorInfo>> monitors() {
  GdkDisplay* d = gdk_display_get_default();
  if (!d) return fail("no display");
  std::vector<MonitorInfo> out;
  for (int i = 0, n = gdk_display_get_n_monitors(d); i < n; ++i)
    if (GdkMonitor* m = gdk_display_get_monitor(d, i)) out.push_back(info_of(m));
  return out;
}

Status set_min_size(GtkWindow* window, double width, double height) {
  GdkGeometry hints{};
  hints.min_width = to_int(width);
  hints.min_height = to_int(height);
  gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  return {};
}

Status set_size(GtkWindow* window, double width, double height) {
  // GTK wants sizes above zero: 0.4 rounds to 0 and is raised to 1.
  gtk_window_resize(window, std::max(to_int(width), 1), std::max(to_int(height), 1));
  return {};
}

// Takes device pixels, as Moved events report them, and divides back to logical ones; the division
// drops the remainder, so 301 at scale 2 moves to 150.
Status set_position(GtkWindow* window, int x, int y) {
  if (!positions_supported()) return fail("window positions are not available");
  int s = std::max(gtk_widget_get_scale_factor(GTK_WIDGET(window)), 1);
  // Clears any centring policy, which could otherwise override the position asked for.
  gtk_window_set_position(window, GTK_WIN_POS_NONE);
  gtk_window_move(window, x / s, y / s);
  return {};
}

Status set_logical_position(GtkWindow* window, double x, double y) {
  if (!positions_supported()) return fail("window positions are not available");
  gtk_window_set_position(window, GTK_WIN_POS_NONE);
  gtk_window_move(window, to_int(x), to_int(y));
  return {};
}

bool minimized(GtkWindow* window) {
  GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(window));
  return gw && (gdk_window_get_state(gw) & GDK_WINDOW_STATE_ICONIFIED) != 0;
}

double scale(GtkWindow* window) { return std::max(gtk_widget_get_scale_factor(GTK_WIDGET(window)), 1); }

GdkPixbuf* pixbuf_from(const Picture& p) {
  // The byte count must match exactly, 16 for a 2 by 2 picture; the product is taken in size_t so
  // large sides don't overflow int.
  if (p.width <= 0 || p.height <= 0 || p.rgba.size() != static_cast<std::size_t>(p.width) * p.height * 4)
    return nullptr;
  GBytes* bytes = g_bytes_new(p.rgba.data(), p.rgba.size());
  GdkPixbuf* pb = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, p.width, p.height, p.width * 4);
  // The pixbuf holds its own reference to the copied bytes, so this one can go. The caller owns
  // the returned pixbuf.
  g_bytes_unref(bytes);
  return pb;
}

Result<Picture> picture_decode(std::string_view png) {
  GError* error = nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", &error);
  if (!loader) {
    std::string text = error ? error->message : "no PNG loader";
    g_clear_error(&error);
    return fail(text);
  }
  // Closing finishes the decoding and reports truncated data; it is skipped after a failed write,
  // so the error is set only once.
  bool ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), &error) &&
            gdk_pixbuf_loader_close(loader, &error);
  GdkPixbuf* pb = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  if (!pb) {
    std::string text = error ? error->message : "not a picture";
    g_clear_error(&error);
    g_object_unref(loader);
    return fail(text);
  }
  // Makes a separate copy that always has four channels. The loader owns the decoded pixbuf, so
  // this must come before the loader is released.
  GdkPixbuf* rgba = gdk_pixbuf_add_alpha(pb, FALSE, 0, 0, 0);
  g_object_unref(loader);
  Picture out;
  out.width = gdk_pixbuf_get_width(rgba);
  out.height = gdk_pixbuf_get_height(rgba);
  out.rgba.resize(static_cast<std::size_t>(out.width) * out.height * 4);
  const guchar* src = gdk_pixbuf_read_pixels(rgba);
  int stride = gdk_pixbuf_get_rowstride(rgba);
  // Copied row by row because the stride may exceed width times 4; a picture 3 wide takes 12 bytes
  // from each row.
  for (int row = 0; row < out.height; ++row)
    std::memcpy(out.rgba.data() + static_cast<std::size_t>(row) * out.width * 4, src + row * stride,
                static_cast<std::size_t>(out.width) * 4);
  g_object_unref(rgba);
  return out;
}

Status set_icon(GtkWindow* window, const Picture& picture) {
  GdkPixbuf* pb = pixbuf_from(picture);
  if (!pb) return fail("not a picture");
  gtk_window_set_icon(window, pb);
  g_object_unref(pb);
  return {};
}

void events_connect(GtkWindow* window, std::string label, std::function<void(const WindowEvent&)> handler) {
  auto* w = new Watch{std::move(label), std::move(handler)};
  w->scale = gtk_widget_get_scale_factor(GTK_WIDGET(window));
  GClosureNotify free_watch = [](gpointer data, GClosure*) { delete static_cast<Watch*>(data); };
  // Only this connection frees the Watch, when its closure goes away with the window. The other
  // three borrow the same pointer, so this handler must not be disconnected before them.
  g_signal_connect_data(window, "configure-event", G_CALLBACK(on_configure), w, free_watch, GConnectFlags(0));
  g_signal_connect(window, "focus-in-event", G_CALLBACK(on_focus), w);
  g_signal_connect(window, "focus-out-event", G_CALLBACK(on_focus), w);
  g_signal_connect(window, "notify::scale-factor", G_CALLBACK(on_scale), w);
}

}  // namespace hv::gtkwin
