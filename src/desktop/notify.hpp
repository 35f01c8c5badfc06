#pragma once
// Desktop notifications asked for by the page, and what happens when one is activated.
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "platform/app.hpp"
#include "platform/notifier.hpp"
#include "shell/shell.hpp"

namespace hv {

inline constexpr int kNotifyWaitersMax = 16;

// The text with "&", "<", ">", '"' and "'" written as markup entities.
std::string markup_escape(std::string_view text);

// Shows the notification (a link that is not a deep link is dropped) and, while fewer than 16
// are waited for, waits on a thread of its own for its activation. Answers the notification
// layer's error text when it could not be shown.
Status notify_show(App& app, ShellRef shell, Notifier& notifier, const std::string& title, const std::string& body,
                   std::optional<std::string> link);

// An activation: the link goes to the deep-link queue; without one the window is shown.
void notify_clicked(App& app, Shell& shell, const std::optional<std::string>& link);

}  // namespace hv
