// The Java archive unpacker on any bytes: whatever the archive holds, nothing is written
// outside the target folder and no link in it leads out.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/targz.hpp"
#include "fuzz_check.hpp"

namespace fs = std::filesystem;

namespace {
// Unpacks each input as an archive into an emptied folder, then inspects the disk for stray
// entries and for links that resolve outside. Runs share one temporary folder, so the old target
// goes first.
const fs::path& work_dir() {
  static const fs::path dir = [] {
    std::string templ = (fs::temp_directory_path() / "hv-fuzz-targz-XXXXXX").string();
    FUZZ_CHECK(::mkdtemp(templ.data()) != nullptr);
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(work_dir(), ec);
    });
    return fs::path(templ);
  }();
  return dir;
}

// Purely lexical, so both paths must be resolved beforehand: /t/out/a against /t/out gives "a" and
// passes, /t/x gives "../x" and fails; the root itself gives "." and passes.
bool inside(const fs::path& path, const fs::path& root) {
  auto rel = path.lexically_relative(root);
  return !rel.empty() && *rel.begin() != "..";
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path& dir = work_dir();
  const fs::path archive = dir / "in.tar.gz";
  const fs::path target = dir / "out";
  std::error_code ec;
  fs::remove_all(target, ec);
  {
    // The block closes the stream, flushing the bytes before the unpacker opens the file.
    std::ofstream out(archive, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  (void)hv::targz_unpack(archive, target);

  for (const auto& entry : fs::directory_iterator(dir)) {
    const auto name = entry.path().filename();
    FUZZ_CHECK(name == "in.tar.gz" || name == "out");
  }
  if (!fs::is_directory(target, ec)) return 0;
  const fs::path real_target = fs::canonical(target);
  for (auto it = fs::recursive_directory_iterator(target, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_symlink(ec)) continue;
    std::error_code rec;
    // Also resolves links whose target does not exist; a link loop gives an error and is skipped.
    const fs::path resolved = fs::weakly_canonical(it->path(), rec);
    if (!rec) FUZZ_CHECK(inside(resolved, real_target));
  }
  return 0;
}
