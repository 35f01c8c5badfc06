/*
 * Builds the data object of the start event from the two paths, the environment and the system it
 * runs on. start_event_data puts it together: paths pass through script_class and leave only a
 * character class, the proxy address loses its credentials, and the system name comes from an
 * os-release file and the kernel release. Variables are read through the EnvLookup passed in, and
 * an unset one becomes null instead of an error.
 */
#include "shell/start_event.hpp"

#include <cstdio>

#include "common/file_read.hpp"
#include "common/text.hpp"
#include "platform/system_info.hpp"
#include "shell/version.hpp"

namespace hv {
namespace fs = std::filesystem;

namespace {

// The code points of a UTF-8 text; an invalid sequence reads as U+FFFD.
template <class F>
void for_each_code_point(std::string_view text, F&& f) {
  // The text is made valid first, so the lead byte alone can be trusted for the length of a
  // sequence.
  std::string valid = utf8_lossy(text);
  std::string_view s = valid;
  for (std::size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    std::size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    // Each continuation byte adds six bits: D1 8F starts as 0x11 and becomes 0x440 | 0x0F = 0x44F,
    // a Cyrillic letter.
    for (std::size_t k = 1; k < len && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    f(cp);
    i += len;
  }
}

// The value as JSON text, or null when unset or not UTF-8.
json env_text(const EnvLookup& env, const char* name) {
  auto v = env(name);
  if (!v || !is_valid_utf8(*v)) return nullptr;
  return *v;
}

// Between single quotes the text is literal; between double quotes a backslash is dropped and the
// character after it kept, so "a\"b" reads a"b. A value without a matching pair of quotes stays as
// it is.
std::string unquote(std::string_view v) {
  if (v.size() >= 2 && v.front() == '\'' && v.back() == '\'') return std::string(v.substr(1, v.size() - 2));
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') {
    std::string out;
    v = v.substr(1, v.size() - 2);
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (v[i] == '\\' && i + 1 < v.size()) ++i;
      out += v[i];
    }
    return out;
  }
  return std::string(v);
}

}  // namespace

std::string script_class(std::string_view text) {
  bool cyrillic = false, ascii_letter = false, non_ascii = false, space = false;
  for_each_code_point(text, [&](char32_t cp) {
    if (cp >= 0x400 && cp <= 0x4FF) cyrillic = true;
    if ((cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z')) ascii_letter = true;
    if (cp >= 0x80) non_ascii = true;
    if (cp == ' ') space = true;
  });
  // Cyrillic is tested before other non-ASCII, since its letters set both flags. A home folder
  // such as /home/Иван gives "mixed", because "home" holds ASCII letters; digits and slashes alone
  // give "latin".
  std::string out = cyrillic ? (ascii_letter ? "mixed" : "cyrillic") : non_ascii ? "other" : "latin";
  if (space) out += "+space";
  return out;
}

std::map<std::string, std::string> os_release_parse(std::string_view text) {
  std::map<std::string, std::string> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t nl = text.find('\n', start);
    std::string_view line = trim(text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
    if (!line.empty() && line.front() != '#') {
      // The split is at the first "=", so a value may hold more of them. A line that begins with
      // "=" has no key and is skipped; a repeated key keeps its last value.
      if (auto eq = line.find('='); eq != std::string_view::npos && eq > 0)
        out[std::string(trim(line.substr(0, eq)))] = unquote(trim(line.substr(eq + 1)));
    }
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return out;
}

std::string os_name_text(std::string_view name, std::string_view version, std::string_view kernel) {
  std::string joined = std::string(name) + " " + std::string(version) + " (" + std::string(kernel) + ")";
  // One pass over the text, as a plain replace of every occurrence would do it.
  std::string out;
  // A pair of spaces is consumed whole, so three spaces become two, not one. With an empty version
  // "Arch  (6.1)" becomes "Arch (6.1)".
  for (std::size_t i = 0; i < joined.size(); ++i) {
    if (joined[i] == ' ' && i + 1 < joined.size() && joined[i + 1] == ' ') {
      out += ' ';
      ++i;
    } else {
      out += joined[i];
    }
  }
  return out;
}

std::string os_name() {
  auto text = file_read("/etc/os-release");
  // The second file is read only when the first cannot be read, not when it lacks a key.
  if (!text) text = file_read("/usr/lib/os-release");
  auto values = os_release_parse(text.value_or(""));
  std::string name = values.contains("NAME") ? values["NAME"] : "Linux";
  std::string version = values.contains("VERSION") ? values["VERSION"] : "";
  return utf8_lossy(os_name_text(name, version, kernel_release().value_or("")));
}

std::string proxy_without_credentials(std::string_view value) {
  std::size_t authority = 0;
  if (auto scheme = value.find("://"); scheme != std::string_view::npos) authority = scheme + 3;
  // The last "@" ends the credentials even when the password holds "/" or "@" unescaped.
  auto at = value.rfind('@');
  if (at == std::string_view::npos || at < authority) return std::string(value);
  return std::string(value.substr(0, authority)) + std::string(value.substr(at + 1));
}

json proxy_info(const EnvLookup& env) {
  json server = nullptr;
  for (const char* name : {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) {
    auto v = env(name);
    // A variable holding only white space counts as unset, and the search goes on to the next
    // name.
    if (!v || trim(*v).empty()) continue;
    server = utf8_lossy(proxy_without_credentials(trim(*v)));
    break;
  }
  // Taken before server is moved into the answer below, which leaves the local value without its
  // content.
  bool enabled = !server.is_null();
  return json{{"enabled", enabled}, {"pac", nullptr}, {"server", std::move(server)}};
}

json start_event_data(const fs::path& data_dir, const std::optional<fs::path>& exe, const EnvLookup& env) {
  json exe_dir = nullptr;
  if (exe && exe->has_parent_path()) exe_dir = script_class(exe->parent_path().string());
  return json{{"arch", "x86_64"},
              {"cpus", cpus_available()},
              {"dataDir", script_class(data_dir.string())},
              {"exeDir", std::move(exe_dir)},
              {"lang", env_text(env, "LANG")},
              {"os", os_name()},
              {"proxy", proxy_info(env)},
              {"shell", shell_version()},
              {"updatedFrom", env_text(env, "HV_UPDATED_FROM")}};
}

}  // namespace hv
