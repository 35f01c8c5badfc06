#pragma once
#include <string>

namespace hv {
// The script injected into the main webview's top frame at the app origin: it gives the page
// invoke, listen, the window calls and file drops. The secret ties calls to this script.
std::string page_script(const std::string& secret);
}  // namespace hv
