#pragma once
#include <string>
#include <string_view>

namespace hv {
// The command of the page's wait for events: the shell holds it and answers it with the next
// batch of events (see PageOutbox).
inline constexpr std::string_view kEventsWait = "plugin:events|wait";

// The script injected into the main webview's top frame at the app origin: it gives the page
// invoke, listen, the window calls and file drops. The secret ties calls to this script.
std::string page_script(const std::string& secret);
}  // namespace hv
