#pragma once
// Resizing a window without a frame: thin strips along its edges and corners, laid over its
// content, show the matching resize cursor and hand a press on them to the window manager as a
// resize from that edge. The strips are hidden while the window is maximised or fullscreen; the
// minimum size stays the window manager's to keep, through the window's size hints.
#include <gtk/gtk.h>

namespace hv::gtkwin {

// Edges take this many pixels inward; corners a square of kResizeCorner pixels.
inline constexpr int kResizeBand = 5;
inline constexpr int kResizeCorner = 8;

// Puts `content` into `window` under the resize strips (in place of gtk_container_add).
void resize_edges_attach(GtkWindow* window, GtkWidget* content);

}  // namespace hv::gtkwin
