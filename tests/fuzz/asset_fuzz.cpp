// Request paths of the page's hvapp:// scheme against a small set of files: every path is
// answered with one of the files (index.html at worst), and only HTML carries the policy.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "shell/asset_serve.hpp"

namespace {
class MapSource : public hv::AssetSource {
 public:
  std::map<std::string, std::string, std::less<>> files{
      {"/index.html", "<!doctype html><title>x</title>"},
      {"/about.html", "<html>about</html>"},
      {"/docs/index.html", "<html>docs</html>"},
      {"/assets/app.js", "console.log(1)"},
      {"/assets/logo", "\x89PNG\r\n\x1a\n...."},
      {"/caf\xC3\xA9.txt", "utf-8 name"},
  };
  std::optional<std::string> bytes(std::string_view key) override {
    auto it = files.find(key);
    if (it == files.end()) return std::nullopt;
    return it->second;
  }
  std::string script_hashes(std::string_view) override { return "'sha256-AAAA'"; }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static MapSource source;
  const std::string_view path(reinterpret_cast<const char*>(data), size);
  hv::AssetResponse r = hv::asset_serve(source, path);
  FUZZ_CHECK(r.status == 200);
  bool known = false;
  for (const auto& [key, bytes] : source.files) known = known || r.body == bytes;
  FUZZ_CHECK(known);
  bool has_policy = false;
  for (const auto& [name, value] : r.headers) has_policy = has_policy || name == "Content-Security-Policy";
  FUZZ_CHECK(has_policy == (r.content_type == "text/html"));
  (void)hv::asset_content_type(path, path);
  (void)hv::csp_with_hashes(path, "'sha256-AAAA'");
  return 0;
}
