#include "platform/gtk/web_memory.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <system_error>

#include "platform/file_write.hpp"

// The extension's file, built by its own target, sits in the executable's read-only data.
asm(".pushsection .rodata\n"
    ".balign 16\n"
    "hv_web_memory_start:\n"
    ".incbin \"" HV_WEB_MEMORY_SO "\"\n"
    "hv_web_memory_end:\n"
    ".popsection\n");
extern "C" {
extern const char hv_web_memory_start[] asm("hv_web_memory_start");
extern const char hv_web_memory_end[] asm("hv_web_memory_end");
}

namespace hv {

std::string_view web_memory_bytes() {
  return {hv_web_memory_start, static_cast<size_t>(hv_web_memory_end - hv_web_memory_start)};
}

std::optional<std::string> web_memory_folder(const std::string& cache_dir) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(cache_dir) / "web-extension";
  const fs::path file = dir / "libhv-web-memory.so";
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return std::nullopt;
  // WebKit loads every library in the folder: it is the user's own, and holds only this one.
  ::chmod(dir.c_str(), 0700);
  const std::string_view want = web_memory_bytes();
  std::ifstream in(file, std::ios::binary);
  const std::string have = in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string();
  if (have != want && file_replace(file, want)) return std::nullopt;
  return dir.string();
}

}  // namespace hv
