#pragma once
// The web sign-in window: an outside login page shown in a window of its own, watched until it
// navigates to the agreed redirect address, which is handed back to the page instead of loaded.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.hpp"
#include "common/result.hpp"
#include "platform/app.hpp"

namespace hv {

inline constexpr std::string_view kOnlyHttpLogin = "only http(s) login pages";
inline constexpr std::string_view kLoginNeedsHttps = "login pages must use https";
inline constexpr std::string_view kWebAuthLabel = "webauth";

// The login page's address in the parser's form. Failures: the parser's text; "only http(s)
// login pages" for another scheme, and "login pages must use https" for plain http from
// anywhere but a loopback host.
Result<std::string> web_auth_login_url(std::string_view url);

// The agreed redirect address, read once with the same parser as every navigation.
struct RedirectTarget {
  std::string scheme;
  std::string host;  // lower case
  std::uint16_t port = 0;
  std::string path;
  std::string text;        // the parser's form of the whole address
  bool has_rest = false;   // the address names a query or fragment too
};
Result<RedirectTarget> redirect_target(std::string_view redirect);

// The navigation's address in the parser's form when it is the redirect: the same scheme, host
// and port, the path equal to the target's or below it at a "/" (and, when the target names a
// query or fragment, the whole text beginning with the target's). Otherwise none.
std::optional<std::string> web_auth_redirect_catch(const RedirectTarget& target, std::string_view navigation);

// The one web sign-in window of the application (main thread only).
struct WebAuthWindows {
  std::uint64_t serial = 0;               // counts the windows opened
  std::optional<std::uint64_t> current;   // serial of the open one
  std::uint64_t window_id = 0;            // its id in the window layer
};

// The first half of `web_auth`, on the main thread: checks the addresses, replaces a window
// still open (whose call then answers null) and opens the new one. The returned job waits for
// the caught address, or null when the window went first, and closes the window it opened.
std::function<Result<json>()> web_auth_start(App& app, const std::shared_ptr<WebAuthWindows>& windows,
                                             std::string_view url, std::string_view redirect,
                                             std::string_view title);

// The player gave the sign-in up: the window still open closes at once and its call answers
// null, so that no address it might still reach is handed over (main thread).
void web_auth_cancel(App& app, WebAuthWindows& windows);

}  // namespace hv
