/*
 * Launches an address with GIO's default handler and answers GIO's message on failure; a path
 * first becomes a file URI and takes the same route.
 */
#include "platform/gtk/system_open.hpp"

#include <gtk/gtk.h>

namespace hv {

Status system_open_uri(const std::string& uri) {
  GdkDisplay* display = gdk_display_get_default();
  GAppLaunchContext* context =
      display ? G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display)) : nullptr;
  GError* error = nullptr;
  gboolean ok = g_app_info_launch_default_for_uri(uri.c_str(), context, &error);
  if (context) g_object_unref(context);
  if (ok) return {};
  // The message is copied before g_clear_error frees it.
  std::string text = error && error->message ? error->message : "no application opens this address";
  g_clear_error(&error);
  return fail(text);
}

Status system_open_path(const std::filesystem::path& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  char* uri = g_file_get_uri(file);
  g_object_unref(file);
  // std::string can't be built from null, so a null URI becomes empty text.
  std::string text = uri ? uri : "";
  g_free(uri);
  return system_open_uri(text);
}

}  // namespace hv
