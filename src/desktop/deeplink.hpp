#pragma once
// Deep links ("halvoren:...") and the hand-off of a link from a second start to the shell that
// already runs, through the loopback inbox published in "link-inbox.json".
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hv {

bool is_deep_link(std::string_view text);
// Whether the text begins with "halvoren:" (ASCII letters compared without regard to case).
bool has_link_scheme(std::string_view text);

// The first argument after the program name that is a deep link.
std::optional<std::string> first_deep_link(const std::vector<std::string>& args);

// Whether an argument after the program name begins with the scheme but is no deep link (a
// control character in it, or too long): a link the desktop passed on that the shell refuses.
bool refused_link_given(const std::vector<std::string>& args);

struct InboxAddress {
  std::uint16_t port;
  std::string token;
};
// Reads "link-inbox.json"; none unless port is an unsigned integer below 65536 and token a string.
std::optional<InboxAddress> inbox_address_read(const std::filesystem::path& data_dir);
// The same over the file's text.
std::optional<InboxAddress> inbox_address_parse(std::string_view text);

// Whether a text can travel as the activation line of the inbox: 1 to 256 printable ASCII
// characters without spaces (a startup id such as "app-1-host_TIME1234", or an xdg-activation
// token).
bool activation_token_valid(std::string_view text);
// The desktop's activation token of this start: XDG_ACTIVATION_TOKEN, else DESKTOP_STARTUP_ID,
// when it is valid.
std::optional<std::string> activation_token(const std::function<std::optional<std::string>(const char*)>& env);

// Hands the link to the running shell; true only when it answered "ok". An activation token is
// sent as a third line, which lets the running shell bring its window forward on a desktop that
// prevents focus stealing; a shell that does not know the line reads only the first two.
bool link_hand_off(const std::filesystem::path& data_dir, std::string_view link,
                   const std::optional<std::string>& activation = std::nullopt);

// Asks the running shell only to bring its window forward (an empty link line); true only when
// it answered "ok".
bool window_hand_off(const std::filesystem::path& data_dir, const std::optional<std::string>& activation = std::nullopt);

}  // namespace hv
