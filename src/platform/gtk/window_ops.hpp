#pragma once
// Geometry, state, icons and events of a GTK top-level window, in the terms of the App
// interface (physical pixels for monitors, positions and event sizes; logical for set sizes).
#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

#include "common/picture.hpp"
#include "common/result.hpp"
#include "platform/app.hpp"

namespace hv::gtkwin {

bool positions_supported();
std::optional<MonitorInfo> monitor_of(GtkWindow* window);
std::optional<MonitorInfo> monitor_primary();
Result<std::vector<MonitorInfo>> monitors();

Status set_min_size(GtkWindow* window, double width, double height);
Status set_size(GtkWindow* window, double width, double height);
Status set_position(GtkWindow* window, int x, int y);  // physical
Status set_logical_position(GtkWindow* window, double x, double y);
bool minimized(GtkWindow* window);
double scale(GtkWindow* window);
Status set_icon(GtkWindow* window, const Picture& picture);

// A GdkPixbuf holding a copy of the picture, or null; the caller owns it.
GdkPixbuf* pixbuf_from(const Picture& picture);
Result<Picture> picture_decode(std::string_view png);

// Reports focus, configure (Resized, Moved) and scale changes of the window to `handler`,
// and clears the urgency hint when the window gets the focus. Moves are not reported where
// positions are not available.
void events_connect(GtkWindow* window, std::string label, std::function<void(const WindowEvent&)> handler);

}  // namespace hv::gtkwin
