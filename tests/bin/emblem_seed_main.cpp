// hv-emblem-seed: fills the emblem cache of a data folder for one picture address from a local
// picture, through the shell's own builder, so the folder holds what a download would leave.
//   hv-emblem-seed --data DIR --url ADDRESS --file PICTURE
// The demo uses it for addresses on hosts that never resolve: the shell refuses loopback and
// private addresses for emblem downloads, so the demo's pictures cannot be served to it.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "common/file_read.hpp"
#include "emblem/emblem_cache.hpp"

int main(int argc, char** argv) {
  std::string data, url, file;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view key = argv[i];
    if (key == "--data") data = argv[i + 1];
    else if (key == "--url") url = argv[i + 1];
    else if (key == "--file") file = argv[i + 1];
    else {
      std::fprintf(stderr, "hv-emblem-seed: unknown option %s\n", argv[i]);
      return 2;
    }
  }
  if (data.empty() || url.empty() || file.empty() || (argc - 1) % 2 != 0) {
    std::fprintf(stderr, "usage: hv-emblem-seed --data DIR --url ADDRESS --file PICTURE\n");
    return 2;
  }
  if (!url.starts_with("https://")) {
    std::fprintf(stderr, "hv-emblem-seed: %s is not an https address\n", url.c_str());
    return 2;
  }
  auto bytes = hv::file_read(file);
  if (!bytes) {
    std::fprintf(stderr, "hv-emblem-seed: cannot read %s\n", file.c_str());
    return 1;
  }
  auto built = hv::emblem_build(hv::emblem_dir(data, url), url, *bytes, std::nullopt, std::nullopt,
                                [](std::string_view line) { std::fprintf(stderr, "%.*s\n", int(line.size()), line.data()); });
  if (!built) {
    std::fprintf(stderr, "hv-emblem-seed: %s\n", built.error().c_str());
    return 1;
  }
  std::printf("%s %s\n", (*built)["key"].get<std::string>().c_str(), url.c_str());
  return 0;
}
