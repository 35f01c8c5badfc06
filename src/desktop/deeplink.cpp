#include "desktop/deeplink.hpp"

#include <array>
#include <chrono>
#include <fstream>
#include <sstream>

#include "common/file_read.hpp"
#include "common/json.hpp"
#include "common/text.hpp"
#include "platform/socket.hpp"

namespace hv {

bool has_link_scheme(std::string_view text) {
  static constexpr std::string_view kScheme = "halvoren:";
  if (text.size() < kScheme.size()) return false;
  for (std::size_t i = 0; i < kScheme.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kScheme[i]) return false;
  }
  return true;
}

bool is_deep_link(std::string_view text) {
  if (text.size() < 9 || text.size() > 512) return false;
  // A link is a text: an argument that is not UTF-8 cannot be one.
  if (!is_valid_utf8(text)) return false;
  if (!has_link_scheme(text)) return false;
  // Control characters: C0, DEL and the C1 range (U+0080..U+009F is encoded as C2 80..C2 9F).
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 32 || c == 127) return false;
    if (c == 0xC2 && i + 1 < text.size()) {
      auto n = static_cast<unsigned char>(text[i + 1]);
      if (n >= 0x80 && n <= 0x9F) return false;
    }
  }
  return true;
}

std::optional<std::string> first_deep_link(const std::vector<std::string>& args) {
  for (std::size_t i = 1; i < args.size(); ++i)
    if (is_deep_link(args[i])) return args[i];
  return std::nullopt;
}

bool refused_link_given(const std::vector<std::string>& args) {
  for (std::size_t i = 1; i < args.size(); ++i)
    if (has_link_scheme(args[i]) && !is_deep_link(args[i])) return true;
  return false;
}

std::optional<InboxAddress> inbox_address_read(const std::filesystem::path& data_dir) {
  auto text = file_read(data_dir / "link-inbox.json");
  if (!text) return std::nullopt;
  return inbox_address_parse(*text);
}

std::optional<InboxAddress> inbox_address_parse(std::string_view text) {
  json doc = json::parse(text, nullptr, false);
  if (!doc.is_object()) return std::nullopt;
  auto port = doc.find("port");
  auto token = doc.find("token");
  if (port == doc.end() || !port->is_number_unsigned() || port->get<std::uint64_t>() > 65535) return std::nullopt;
  if (token == doc.end() || !token->is_string()) return std::nullopt;
  return InboxAddress{static_cast<std::uint16_t>(port->get<std::uint64_t>()), token->get<std::string>()};
}

bool activation_token_valid(std::string_view text) {
  if (text.empty() || text.size() > 256) return false;
  for (unsigned char c : text)
    if (c <= 0x20 || c >= 0x7f) return false;
  return true;
}

std::optional<std::string> activation_token(const std::function<std::optional<std::string>(const char*)>& env) {
  for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
    auto value = env(name);
    if (value && activation_token_valid(*value)) return value;
  }
  return std::nullopt;
}

bool link_hand_off(const std::filesystem::path& data_dir, std::string_view link,
                   const std::optional<std::string>& activation) {
  auto addr = inbox_address_read(data_dir);
  if (!addr) return false;
  auto stream = TcpStream::connect_loopback(addr->port, std::chrono::milliseconds(800));
  if (!stream) return false;
  std::string message = addr->token + "\n" + std::string(link) + "\n";
  if (activation && activation_token_valid(*activation)) message += *activation + "\n";
  if (!stream->write_all(message)) return false;
  // The answer may arrive in pieces: read until two bytes are in or 3 s have passed.
  using clock = std::chrono::steady_clock;
  const auto until = clock::now() + std::chrono::seconds(3);
  std::array<char, 3> buf{};
  std::size_t got = 0;
  while (got < 2) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - clock::now());
    if (left <= std::chrono::milliseconds(0)) return false;
    (void)stream->set_read_timeout(left);
    auto n = stream->read_some(std::span<char>(buf.data() + got, buf.size() - got));
    if (!n || *n == 0) return false;
    got += *n;
  }
  return buf[0] == 'o' && buf[1] == 'k';
}

bool window_hand_off(const std::filesystem::path& data_dir, const std::optional<std::string>& activation) {
  return link_hand_off(data_dir, "", activation);
}

}  // namespace hv
