// hv-emblem-seed: fills the emblem cache of a data folder for one picture address from a local
// picture, through the shell's own builder, so the folder holds what a download would leave.
//   hv-emblem-seed --data DIR --url ADDRESS --file PICTURE
//   hv-emblem-seed --data DIR --url BASE --file PICTURE --core-rev REV
// With --core-rev the entry takes the form of a core's ready sheets: BASE is the core's folder
// address ("https://<host>/api/v1/emblems/.../<REV>/"), the folder holds the sheets and the
// core's record and no picture, and `emblem_sheets` for BASE answers from it. The tool then
// prints the sheets' description as the core announces it (frames, cols, rows, delays, sizes).
// The demo uses it for addresses on hosts that never resolve: the shell refuses loopback and
// private addresses for emblem downloads, so the demo's pictures cannot be served to it.
// An entry the folder already holds whole (its record names the address, and the revision when
// one is asked, and every sheet it names is there) is left as it is: the demo seeds its data
// folder at every start, and the cache the shell kept since stays the shell's.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "common/file_read.hpp"
#include "emblem/emblem_cache.hpp"

namespace {

// The core's record in place of the built one; the sheets stay as the builder wrote them.
hv::Status core_form(const std::filesystem::path& folder, const std::string& base, const std::string& rev,
                     const hv::json& built) {
  std::error_code ec;
  std::filesystem::remove(folder / "source", ec);
  if (ec) return hv::fail(ec.message());
  hv::json meta = {{"url", base},
                   {"key", hv::emblem_key(base)},
                   {"rev", rev},
                   {"core", true},
                   {"checked", hv::unix_now()},
                   {"frames", built["frames"]},
                   {"cols", built["cols"]},
                   {"rows", built["rows"]},
                   {"delays", built["delays"]},
                   {"sizes", built["sizes"]},
                   {"color", nullptr}};
  return hv::write_meta(folder, meta);
}

// The entry of the folder when it is whole for the address (and the revision, when given).
std::optional<hv::json> whole_entry(const std::filesystem::path& folder, const std::string& url, const std::string& rev) {
  auto meta = hv::read_meta(folder);
  if (!meta || !meta->is_object() || meta->value("url", "") != url) return std::nullopt;
  if (!rev.empty() && meta->value("rev", "") != rev) return std::nullopt;
  auto sizes = hv::meta_sizes(*meta);
  if (!sizes || !hv::sheets_present(folder, *sizes)) return std::nullopt;
  return meta;
}

// What the tool prints for an entry: the key and the address, or the core's description.
void describe(const std::string& url, const std::string& rev, const hv::json& entry) {
  if (rev.empty()) {
    std::printf("%s %s\n", entry["key"].get<std::string>().c_str(), url.c_str());
    return;
  }
  const hv::json described = {{"base", url},          {"rev", rev},             {"frames", entry["frames"]},
                              {"cols", entry["cols"]}, {"rows", entry["rows"]}, {"delays", entry["delays"]},
                              {"sizes", entry["sizes"]}};
  std::printf("%s\n", described.dump().c_str());
}

}  // namespace

int main(int argc, char** argv) {
  std::string data, url, file, core_rev;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view key = argv[i];
    if (key == "--data") data = argv[i + 1];
    else if (key == "--url") url = argv[i + 1];
    else if (key == "--file") file = argv[i + 1];
    else if (key == "--core-rev") core_rev = argv[i + 1];
    else {
      std::fprintf(stderr, "hv-emblem-seed: unknown option %s\n", argv[i]);
      return 2;
    }
  }
  if (data.empty() || url.empty() || file.empty() || (argc - 1) % 2 != 0) {
    std::fprintf(stderr, "usage: hv-emblem-seed --data DIR --url ADDRESS --file PICTURE [--core-rev REV]\n");
    return 2;
  }
  if (!url.starts_with("https://")) {
    std::fprintf(stderr, "hv-emblem-seed: %s is not an https address\n", url.c_str());
    return 2;
  }
  if (!core_rev.empty() && (!url.ends_with("/") || url.find("/api/v1/emblems/") == std::string::npos ||
                            url.find("/" + core_rev + "/") == std::string::npos)) {
    std::fprintf(stderr, "hv-emblem-seed: %s is not a core's sheet folder of revision %s\n", url.c_str(),
                 core_rev.c_str());
    return 2;
  }
  const auto folder = hv::emblem_dir(data, url);
  if (auto kept = whole_entry(folder, url, core_rev)) {
    (*kept)["key"] = hv::emblem_key(url);
    describe(url, core_rev, *kept);
    return 0;
  }
  auto bytes = hv::file_read(file);
  if (!bytes) {
    std::fprintf(stderr, "hv-emblem-seed: cannot read %s\n", file.c_str());
    return 1;
  }
  auto built = hv::emblem_build(folder, url, *bytes, std::nullopt, std::nullopt,
                                [](std::string_view line) { std::fprintf(stderr, "%.*s\n", int(line.size()), line.data()); });
  if (!built) {
    std::fprintf(stderr, "hv-emblem-seed: %s\n", built.error().c_str());
    return 1;
  }
  if (!core_rev.empty()) {
    if (auto done = core_form(folder, url, core_rev, *built); !done) {
      std::fprintf(stderr, "hv-emblem-seed: %s\n", done.error().c_str());
      return 1;
    }
  }
  describe(url, core_rev, *built);
  return 0;
}
