/*
 * Turns a request path into a file name inside the cache and answers with that file's bytes.
 * emblem_response gets the name from emblem_scheme_file, joins it to the cache root and reads it;
 * a refused name and a failed read end in the same empty 404. emblem_origin_allowed stands apart:
 * emblem_response does not consult it.
 */
#include "emblem/emblem_scheme.hpp"

#include "common/file_read.hpp"
#include "common/hex.hpp"
#include "emblem/emblem_cache.hpp"
#include "platform/app_builder.hpp"

namespace hv {

namespace {

bool ascii_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

std::string percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    // An escape needs two characters after the "%". A cut or non-hex one stays as it is, so "%2"
    // is kept as two characters.
    if (s[i] == '%' && i + 2 < s.size()) {
      if (auto b = hex_pair(s[i + 1], s[i + 2])) {
        out.push_back(static_cast<char>(*b));
        i += 2;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return out;
}

}  // namespace

std::optional<std::string> emblem_scheme_file(std::string_view path) {
  while (path.starts_with('/')) path.remove_prefix(1);
  std::string text = percent_decode(path);
  // Invalid UTF-8 would only become U+FFFD, which the ASCII-only shape below refuses anyway.
  if (auto q = text.find('?'); q != std::string::npos) text.resize(q);
  // The shortest name has 24 characters: 16 hex, "/", "em", one digit, ".png". The length test
  // comes first because text[16] and the cuts below rely on it.
  if (text.size() < 16 + 1 + 2 + 1 + 4 || text[16] != '/') return std::nullopt;
  std::string key = text.substr(0, 16);
  for (char& c : key) {
    if (!ascii_hex(c)) return std::nullopt;
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
  }
  const std::string_view name = std::string_view(text).substr(17);
  if (!name.starts_with("em") || !name.ends_with(".png")) return std::nullopt;
  // The 6 is "em" plus ".png": "em48.png" leaves "48".
  const std::string_view digits = name.substr(2, name.size() - 6);
  if (digits.empty()) return std::nullopt;
  for (char c : digits)
    if (c < '0' || c > '9') return std::nullopt;
  return key + "/" + std::string(name);
}

bool emblem_origin_allowed(std::optional<std::string_view> page, std::optional<std::string_view> origin) {
  if (!page) return false;
  // The added "/" keeps out a longer host name that merely begins with the origin's text.
  const bool app_page = *page == kAppOrigin || page->starts_with(std::string(kAppOrigin) + "/");
  return app_page && (!origin || *origin == kAppOrigin);
}

AssetResponse emblem_response(const std::filesystem::path& data_dir, std::string_view path) {
  if (auto file = emblem_scheme_file(path)) {
    if (auto bytes = file_read(emblem_root(data_dir) / *file)) {
      return AssetResponse{200, "image/png", std::move(*bytes), {{"Cache-Control", "max-age=31536000, immutable"}}};
    }
  }
  return AssetResponse{404, "", "", {}};
}

}  // namespace hv
