// The channel manifest reader on any bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "channel/manifest.hpp"
#include "fuzz_check.hpp"

// Feeds the raw input to manifest_parse and checks both outcomes: a refusal must carry an error
// starting with "manifest", and an accepted manifest must have format 1 and a still empty url.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto m = hv::manifest_parse(bytes);
  if (!m) {
    FUZZ_CHECK(m.error().starts_with("manifest"));
    return 0;
  }
  FUZZ_CHECK(m->format == 1);
  FUZZ_CHECK(m->url.empty());
  for (const hv::PlatformFiles* files :
       {m->shell ? &m->shell->files : nullptr, m->java ? &m->java->files : nullptr,
        m->webview2 ? &m->webview2->files : nullptr}) {
    if (!files) continue;
    // Compares addresses, so an equal copy would not pass.
    if (const hv::FileRef* f = hv::platform_file(*files)) FUZZ_CHECK(f == &files->at(std::string(hv::kPlatformKey)));
  }
  return 0;
}
