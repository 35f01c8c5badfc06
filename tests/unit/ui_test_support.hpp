#pragma once
// Shared helpers of the interface-package tests: package versions around this shell's own, a
// package archive, and a signed channel that offers it.
#include <filesystem>
#include <string>
#include <vector>

#include "channel/manifest.hpp"
#include "common/version.hpp"
#include "shell/version.hpp"
#include "support/signed_channel.hpp"
#include "support/tar_writer.hpp"
#include "unit_tmp.hpp"

namespace hv::test {

// This shell's version with `delta` added to its build number: bumped(1) is the next build.
inline std::string bumped(int delta) {
  auto parts = version_parts(shell_version());
  return "0.5.4." + std::to_string(static_cast<long long>(parts.back()) + delta);
}

// A .tar.gz whose folder "ui" holds an index.html naming the version (unless `with_index` is
// false) and a script.
inline std::string package_archive(const std::filesystem::path& scratch, const std::string& version,
                                   bool with_index = true) {
  std::vector<TarEntry> entries{tar_dir("ui"), tar_dir("ui/assets"),
                                tar_file("ui/assets/app.js", "console.log('" + version + "')")};
  if (with_index) entries.push_back(tar_file("ui/index.html", "<!doctype html><p>package " + version + "</p>"));
  const auto path = scratch / ("pkg-" + version + (with_index ? "" : "-noindex") + ".tar.gz");
  write_targz(path, entries);
  return slurp(path);
}

}  // namespace hv::test
