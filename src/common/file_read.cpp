/*
 * Reads a file in chunks into one string and drops partial content on an error.
 */
#include "common/file_read.hpp"

#include <cstdio>

namespace hv {

std::optional<std::string> file_read(const std::filesystem::path& path) {
  std::FILE* f = std::fopen(path.c_str(), "rbe");
  if (!f) return std::nullopt;
  std::string out;
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  // fread gives 0 at the end and on failure alike; ferror must be asked before fclose.
  bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) return std::nullopt;
  return out;
}

}  // namespace hv
