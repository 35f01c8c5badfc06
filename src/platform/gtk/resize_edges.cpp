#include "platform/gtk/resize_edges.hpp"

#include <array>

namespace hv::gtkwin {
namespace {

struct Strip {
  GdkWindowEdge edge;
  const char* cursor;
  GtkAlign halign, valign;
  int width, height;  // -1: the length of its edge
};

// Corners come last, so that they lie above the two edges they join.
constexpr std::array<Strip, 8> kStrips{{
    {GDK_WINDOW_EDGE_NORTH, "n-resize", GTK_ALIGN_FILL, GTK_ALIGN_START, -1, kResizeBand},
    {GDK_WINDOW_EDGE_SOUTH, "s-resize", GTK_ALIGN_FILL, GTK_ALIGN_END, -1, kResizeBand},
    {GDK_WINDOW_EDGE_WEST, "w-resize", GTK_ALIGN_START, GTK_ALIGN_FILL, kResizeBand, -1},
    {GDK_WINDOW_EDGE_EAST, "e-resize", GTK_ALIGN_END, GTK_ALIGN_FILL, kResizeBand, -1},
    {GDK_WINDOW_EDGE_NORTH_WEST, "nw-resize", GTK_ALIGN_START, GTK_ALIGN_START, kResizeCorner, kResizeCorner},
    {GDK_WINDOW_EDGE_NORTH_EAST, "ne-resize", GTK_ALIGN_END, GTK_ALIGN_START, kResizeCorner, kResizeCorner},
    {GDK_WINDOW_EDGE_SOUTH_WEST, "sw-resize", GTK_ALIGN_START, GTK_ALIGN_END, kResizeCorner, kResizeCorner},
    {GDK_WINDOW_EDGE_SOUTH_EAST, "se-resize", GTK_ALIGN_END, GTK_ALIGN_END, kResizeCorner, kResizeCorner},
}};

const Strip* strip_of(GtkWidget* box) { return static_cast<const Strip*>(g_object_get_data(G_OBJECT(box), "hv-strip")); }

gboolean on_press(GtkWidget* box, GdkEventButton* event, gpointer window_ptr) {
  auto* window = GTK_WINDOW(window_ptr);
  const Strip* strip = strip_of(box);
  if (!strip || event->type != GDK_BUTTON_PRESS || event->button != GDK_BUTTON_PRIMARY) return FALSE;
  gtk_window_begin_resize_drag(window, strip->edge, static_cast<gint>(event->button), static_cast<gint>(event->x_root),
                               static_cast<gint>(event->y_root), event->time);
  return TRUE;
}

// The strip's input window exists once it is realised: the cursor is set on it then.
void on_realize(GtkWidget* box, gpointer) {
  const Strip* strip = strip_of(box);
  GdkWindow* input = gtk_widget_get_window(box);
  if (!strip || !input) return;
  GdkCursor* cursor = gdk_cursor_new_from_name(gtk_widget_get_display(box), strip->cursor);
  gdk_window_set_cursor(input, cursor);
  if (cursor) g_object_unref(cursor);
}

// A maximised or fullscreen window has no edges to drag: the strips go, and the page gets the
// pointer right up to the screen's edge. Connected per strip, and gone with it.
gboolean on_state(GtkWidget*, GdkEventWindowState* event, gpointer box) {
  const bool edges = !(event->new_window_state & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN));
  gtk_widget_set_visible(GTK_WIDGET(box), edges);
  return FALSE;
}

}  // namespace

void resize_edges_attach(GtkWindow* window, GtkWidget* content) {
  GtkWidget* overlay = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(overlay), content);
  for (const Strip& strip : kStrips) {
    GtkWidget* box = gtk_event_box_new();
    // An input-only window: the strip draws nothing over the page.
    gtk_event_box_set_visible_window(GTK_EVENT_BOX(box), FALSE);
    g_object_set_data(G_OBJECT(box), "hv-strip", const_cast<Strip*>(&strip));
    gtk_widget_set_halign(box, strip.halign);
    gtk_widget_set_valign(box, strip.valign);
    gtk_widget_set_size_request(box, strip.width, strip.height);
    gtk_widget_add_events(box, GDK_BUTTON_PRESS_MASK);
    g_signal_connect(box, "button-press-event", G_CALLBACK(on_press), window);
    g_signal_connect_after(box, "realize", G_CALLBACK(on_realize), nullptr);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), box);
    gtk_widget_show(box);
    g_signal_connect_object(window, "window-state-event", G_CALLBACK(on_state), box, GConnectFlags(0));
  }
  gtk_container_add(GTK_CONTAINER(window), overlay);
  gtk_widget_show(overlay);
}

}  // namespace hv::gtkwin
