#pragma once
// Native file dialogs (GtkFileChooserNative, which uses the desktop portal where there is one).
#include <gtk/gtk.h>

#include "platform/app.hpp"

namespace hv {

// Shows the dialog over `parent` (may be null) and returns at once; `done` runs exactly once on
// the main thread with the chosen local path, or none when the dialog was cancelled or closed.
void file_dialog_show(GtkWindow* parent, FileDialogRequest request, FileDialogDone done);

}  // namespace hv
