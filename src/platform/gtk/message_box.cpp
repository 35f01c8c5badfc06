// Message boxes before the application's window exists: GTK is started here if it is not yet,
// and the dialog runs its own loop until it is answered.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <fmt/format.h>

#include "platform/gtk/display_start.hpp"
#include "platform/webview_runtime.hpp"

namespace hv {

std::optional<std::string> webview_runtime_version() {
  const unsigned major = webkit_get_major_version();
  if (major == 0) return std::nullopt;
  return fmt::format("{}.{}.{}", major, webkit_get_minor_version(), webkit_get_micro_version());
}

bool message_box(std::string_view text, MessageBoxKind kind) {
  if (!display_start()) return false;
  const bool question = kind == MessageBoxKind::Question;
  const std::string body(text);
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, question ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_ERROR,
                                             question ? GTK_BUTTONS_YES_NO : GTK_BUTTONS_OK, "%s", body.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), "HALVOREN");
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  const gint answer = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  // Let the window system see the box go before start-up carries on.
  while (gtk_events_pending()) gtk_main_iteration();
  return answer == GTK_RESPONSE_YES;
}

}  // namespace hv
