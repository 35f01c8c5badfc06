#pragma once
// What start-up asks of the window system before there is a window: the webview library's
// version and a modal message box without an owner.
#include <optional>
#include <string>
#include <string_view>

namespace hv {

// The version of the webview library this process runs with ("2.44.3"), or none when it
// cannot be told.
std::optional<std::string> webview_runtime_version();

enum class MessageBoxKind { Question, Error };

// Shows a message box titled "HALVOREN" and waits for it: a question with Yes and No, or an
// error with OK. True only when Yes was pressed. False at once when no display can be opened.
bool message_box(std::string_view text, MessageBoxKind kind);

}  // namespace hv
