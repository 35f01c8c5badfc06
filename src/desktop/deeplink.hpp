#pragma once
// Deep links ("halvoren:...") and the hand-off of a link from a second start to the shell that
// already runs, through the loopback inbox published in "link-inbox.json".
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hv {

bool is_deep_link(std::string_view text);

// The first argument after the program name that is a deep link.
std::optional<std::string> first_deep_link(const std::vector<std::string>& args);

struct InboxAddress {
  std::uint16_t port;
  std::string token;
};
// Reads "link-inbox.json"; none unless port is an unsigned integer below 65536 and token a string.
std::optional<InboxAddress> inbox_address_read(const std::filesystem::path& data_dir);
// The same over the file's text.
std::optional<InboxAddress> inbox_address_parse(std::string_view text);

// Hands the link to the running shell; true only when it answered "ok".
bool link_hand_off(const std::filesystem::path& data_dir, std::string_view link);

}  // namespace hv
