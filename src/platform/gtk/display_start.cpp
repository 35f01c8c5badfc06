/*
 * Prefers X11 with any other backend as fallback, set before GTK starts.
 */
#include "platform/gtk/display_start.hpp"

#include <gtk/gtk.h>

#include <cstdlib>

namespace hv {

bool display_start() {
  if (!std::getenv("GDK_BACKEND")) gdk_set_allowed_backends("x11,*");
  return gtk_init_check(nullptr, nullptr);
}

}  // namespace hv
