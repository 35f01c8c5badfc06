#pragma once
// Serving the page's files to the webview's hvapp:// scheme: the fallback chain from a request
// path to an asset, its content type and the response headers. Pure logic over an AssetSource,
// so the scheme handler stays a thin adapter and the rules are testable without a webview.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/app_scheme.hpp"
#include "shell/assets.hpp"

namespace hv {

// The page's content security policy. HTML responses get it with the page's script hashes
// appended to script-src (which is the last directive).
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; connect-src ipc: http://ipc.localhost; img-src 'self' data: hvem: "
    "http://hvem.localhost; media-src 'self'; style-src 'self' 'unsafe-inline'; font-src 'self'; "
    "script-src 'self'";

// Where the served files come from. Keys are "/path".
class AssetSource {
 public:
  virtual ~AssetSource();
  // The file's bytes, or nullopt when the source has no such file.
  virtual std::optional<std::string> bytes(std::string_view key) = 0;
  // The hashes an HTML page adds to script-src, space-separated; empty when none.
  virtual std::string script_hashes(std::string_view key) = 0;
};

// The compiled-in table. A corrupt stream counts as a missing file.
class TableSource : public AssetSource {
 public:
  explicit TableSource(const AssetTable& table) : table_(table) {}
  std::optional<std::string> bytes(std::string_view key) override;
  std::string script_hashes(std::string_view key) override;

 private:
  const AssetTable& table_;
};

// The content type for a file name, sniffing the bytes when the extension says nothing.
std::string asset_content_type(std::string_view name, std::string_view bytes);

// The policy with the hashes added to its script-src directive (unchanged for empty hashes).
std::string csp_with_hashes(std::string_view policy, std::string_view hashes);

// Answers a request path ("/", "/about", "/assets/app.js", percent-encoded as requested):
// the path itself, then path + ".html", then path + "/index.html", then "index.html".
AssetResponse asset_serve(AssetSource& source, std::string_view request_path);

}  // namespace hv
