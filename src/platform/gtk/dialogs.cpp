/*
 * Shows a native file chooser without blocking and passes the outcome to a callback. The request
 * is turned into chooser settings, then a heap record holding the dialog and the callback travels
 * as the signal's user data. The response handler takes that record back, reads the path while the
 * chooser still exists, releases the dialog and only then runs the callback. Everything here
 * belongs on the GTK main thread.
 */
#include "platform/gtk/dialogs.hpp"

#include <memory>
#include <string>
#include <utility>

namespace hv {
namespace {

// A dialog on screen and the callback that waits for it.
struct PendingDialog {
  GtkFileChooserNative* dialog;
  FileDialogDone done;
};

// "*.[zZ][iI][pP]": GTK 3 patterns are case-sensitive, the filter is not meant to be. Glob
// characters in the extension are matched literally.
std::string any_case_glob(const std::string& ext) {
  std::string glob = "*.";
  for (char c : ext) {
    char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    char upper = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    // Only ASCII letters have two cases, so "7z" becomes "*.7[zZ]" and the bytes of a UTF-8
    // character pass through unchanged.
    if (lower != upper) {
      glob += '[';
      glob += lower;
      glob += upper;
      glob += ']';
    } else if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') {
      glob += '[';
      glob += c;
      glob += ']';
    } else {
      glob += c;
    }
  }
  return glob;
}

// The chosen file as a local path; a file URL is turned into its path.
std::optional<std::filesystem::path> chosen_path(GtkFileChooser* chooser) {
  GFile* file = gtk_file_chooser_get_file(chooser);
  if (!file) return std::nullopt;
  std::optional<std::filesystem::path> out;
  if (char* path = g_file_get_path(file)) {
    out = std::filesystem::path(path);
    g_free(path);
  } else if (char* uri = g_file_get_uri(file)) {
    // Fails for a URI that is not a file URL; the result then stays empty, which the callback sees
    // just like a cancelled dialog.
    if (char* from_uri = g_filename_from_uri(uri, nullptr, nullptr)) {
      out = std::filesystem::path(from_uri);
      g_free(from_uri);
    }
    g_free(uri);
  }
  g_object_unref(file);
  return out;
}

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  // Takes back ownership of the record, so it is freed on every way out of this handler.
  std::unique_ptr<PendingDialog> pending(static_cast<PendingDialog*>(data));
  std::optional<std::filesystem::path> chosen;
  if (response == GTK_RESPONSE_ACCEPT) chosen = chosen_path(GTK_FILE_CHOOSER(dialog));
  // The record dies with this call, so no later response may reach the handler with the same
  // pointer.
  g_signal_handlers_disconnect_by_data(dialog, data);
  // Drops the reference from creation, which kept the dialog alive while it was on screen. The
  // path has been copied out by now.
  g_object_unref(pending->dialog);
  // An exception must not unwind through GLib's C frames, which called this handler.
  try {
    pending->done(std::move(chosen));
  } catch (...) {
  }
}

GtkFileChooserAction action_of(FileDialogRequest::Kind kind) {
  switch (kind) {
    case FileDialogRequest::Kind::Save: return GTK_FILE_CHOOSER_ACTION_SAVE;
    case FileDialogRequest::Kind::Folder: return GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
    case FileDialogRequest::Kind::Open: break;
  }
  return GTK_FILE_CHOOSER_ACTION_OPEN;
}

}  // namespace

void file_dialog_show(GtkWindow* parent, FileDialogRequest request, FileDialogDone done) {
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(request.title.c_str(), parent, action_of(request.kind), nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  gtk_file_chooser_set_select_multiple(chooser, FALSE);
  if (!request.start_folder.empty()) gtk_file_chooser_set_current_folder(chooser, request.start_folder.c_str());
  if (request.kind == FileDialogRequest::Kind::Save) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (!request.default_name.empty()) gtk_file_chooser_set_current_name(chooser, request.default_name.c_str());
  }
  // A filter needs both a label and an extension; with either one empty the chooser shows files of
  // every type.
  if (!request.filter_label.empty() && !request.filter_ext.empty()) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, request.filter_label.c_str());
    gtk_file_filter_add_pattern(filter, any_case_glob(request.filter_ext).c_str());
    gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
  }
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), parent != nullptr);
  // Owned by the signal connection from here on; on_response frees it.
  auto* pending = new PendingDialog{dialog, std::move(done)};
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), pending);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace hv
