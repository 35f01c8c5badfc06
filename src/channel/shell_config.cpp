/*
 * Resolves the manifest address by trying an environment value, then the JSON file in the
 * executable's folder, then a built-in constant. The file is read afresh by each call that gets
 * that far, and a failed read or parse yields absent members, so the next source applies.
 */
#include "channel/shell_config.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "common/file_read.hpp"
#include "common/json.hpp"
#include "common/text.hpp"

#ifndef HV_CHANNEL_KEY
#define HV_CHANNEL_KEY ""
#endif

namespace hv {

namespace {
std::optional<std::string> string_member(const json& doc, const char* name) {
  if (!doc.is_object()) return std::nullopt;
  auto it = doc.find(name);
  if (it == doc.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}
}  // namespace

ShellConfig shell_config_read(const std::filesystem::path& exe_dir) {
  auto text = file_read(exe_dir / kShellConfigName);
  if (!text || !is_valid_utf8(*text)) return {};
  // With exceptions off, a syntax error gives a discarded value; valid JSON that is no object,
  // such as [1], passes here and string_member answers none.
  json doc = json::parse(*text, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) return {};
  return ShellConfig{string_member(doc, "channelUrl"), string_member(doc, "launcherUrl")};
}

std::string channel_url_from(const char* env_value, const std::filesystem::path& exe_dir) {
  if (env_value && *env_value && is_valid_utf8(env_value)) return env_value;
  if (auto configured = shell_config_read(exe_dir).channel_url) return *configured;
  return std::string(kDefaultChannelUrl);
}

std::string channel_url(const std::filesystem::path& exe_dir) {
  return channel_url_from(std::getenv("HV_CHANNEL_URL"), exe_dir);
}

std::string_view channel_key() { return HV_CHANNEL_KEY; }

}  // namespace hv
