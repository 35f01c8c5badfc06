// Addresses from the manifest: a file address resolved against the manifest's, the manifest's
// own address as a base, and any address read into its parts.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/url.hpp"
#include "fuzz_check.hpp"

namespace {
bool http_or_https(const std::string& url) { return url.starts_with("http://") || url.starts_with("https://"); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto r = hv::url_resolve("https://channel.example/stable/manifest.json", text)) FUZZ_CHECK(http_or_https(*r));
  if (auto r = hv::url_resolve(text, "files/jre.tar.gz")) FUZZ_CHECK(http_or_https(*r));
  if (auto parts = hv::url_parse(text)) {
    // Only the web's schemes promise a path from the root (a "file:" address may have none).
    if (parts->scheme == "http" || parts->scheme == "https")
      FUZZ_CHECK(!parts->path.empty() && parts->path.front() == '/');
    (void)hv::url_host_is_loopback(parts->host);
  }
  return 0;
}
