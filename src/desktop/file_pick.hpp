#pragma once
// The four file dialogs of the page: each shows a native dialog and waits for its answer, the
// chosen path as text or null when the user cancelled.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.hpp"
#include "platform/app.hpp"

namespace hv {

// The extension as the dialogs use it: every leading dot removed (".zip" and "zip" give "zip").
std::string dialog_ext(std::string_view ext);
// The filter's label: the extension in upper case (Unicode simple case mapping).
std::string dialog_label(std::string_view ext);
// A chosen save path keeps its extension when it equals `ext` in any ASCII case; otherwise its
// extension is replaced by `ext`, or `ext` appended when it has none. An empty `ext` keeps it.
std::filesystem::path save_path_with_ext(const std::filesystem::path& chosen, std::string_view ext);

// Where a dialog opens: the folder of the last path chosen in this run while it exists, else the
// user's home ($HOME), else empty (the toolkit's own choice, which would be the working folder).
std::filesystem::path dialog_start_folder();
// Remembers the folder of a chosen path (a chosen folder itself) for the next dialog.
void dialog_remember(FileDialogRequest::Kind kind, const std::filesystem::path& chosen);

// Posts the dialog to the main thread, opened in `dialog_start_folder` unless the request names a
// folder, and blocks until it answers. Never call it on the main thread: the answer arrives there.
std::optional<std::filesystem::path> dialog_wait(App& app, FileDialogRequest request);

// The command bodies; each blocks its worker until the dialog closes.
json pick_open(App& app, std::string_view title, std::string_view ext);
json pick_save(App& app, std::string_view title, std::string_view name, std::string_view ext);
json pick_png(App& app, std::string_view title);
json pick_folder(App& app, std::string_view title);

}  // namespace hv
