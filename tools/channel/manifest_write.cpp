// manifest: writes the channel's manifest.json for files in the channel folder, each with its
// address, size and SHA-256 computed from the file itself.
#include <cstdio>
#include <fstream>
#include <limits>

#include <fmt/format.h>

#include "common/json.hpp"
#include "common/sha256.hpp"
#include "common/text.hpp"
#include "tool.hpp"

namespace hvchan {

namespace {

using hv::ordered_json;

constexpr const char* kManifestUsage =
    "usage: hv-channel manifest <channel-folder> [--out FILE] [--base-url URL] [--platform KEY]\n"
    "         [--format N] [--issued TEXT]\n"
    "         [--shell FILE --shell-version V]\n"
    "         [--java FILE --java-version V --java-min-major N]\n"
    "         [--webview2 FILE [--webview2-arg ARG]...]\n"
    "         [--launcher FILE] [--launcher-url URL]\n"
    "         [--ui FILE --ui-version V --ui-requires-shell V]\n";

// Bytes that may stand unescaped in a path of an address; everything else is percent-encoded.
std::string url_path_encode(std::string_view path) {
  std::string out;
  // The bytes are taken as unsigned so that those above 127 print as two hex digits. A space
  // becomes %20 and a UTF-8 "é" becomes %C3%A9, while '/' stays so that the folder structure
  // survives.
  for (unsigned char c : path) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                 c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
    if (plain)
      out += static_cast<char>(c);
    else
      out += fmt::format("%{:02X}", c);
  }
  return out;
}

struct Listing {
  fs::path folder;
  std::optional<std::string> base_url;
};

// The file's path inside the channel folder, '/'-separated; a file elsewhere is refused because
// the channel server could not serve it.
Result<std::string> relative_in(const Listing& l, const std::string& given) {
  // A relative name counts from the channel folder, not from the current directory.
  fs::path p = fs::path(given).is_absolute() ? fs::path(given) : l.folder / given;
  std::error_code ec;
  // Both paths are resolved before they are compared, so ".." parts and symbolic links cannot hide
  // where a file really lies: a link in the folder that points outside it is refused. The second
  // call runs only if the first succeeded, which keeps the first error in ec.
  fs::path canon = fs::weakly_canonical(p, ec);
  fs::path root = ec ? fs::path() : fs::weakly_canonical(l.folder, ec);
  if (ec) return fail(fmt::format("{}: {}", given, ec.message()));
  if (!fs::is_regular_file(canon, ec)) return fail(fmt::format("{}: not a file", given));
  fs::path rel = canon.lexically_relative(root);
  // With root /srv/chan, /srv/chan/a/b.jar gives "a/b.jar", but /srv/other/x gives "../other/x"
  // and is refused. Comparing the whole first component lets a name like "..x" through.
  if (rel.empty() || *rel.begin() == "..")
    return fail(fmt::format("{}: not inside the channel folder {}", given, l.folder.string()));
  return rel.generic_string();
}

// Builds the address, hash and size entry for one file. Size and hash come from the same pass over
// the bytes, so they describe the same content.
Result<ordered_json> file_ref(const Listing& l, const std::string& given,
                              const std::vector<std::string>& args = {}) {
  auto rel = relative_in(l, given);
  if (!rel) return fail(rel.error());
  std::ifstream in(l.folder / *rel, std::ios::binary);
  if (!in) return fail(fmt::format("{}: cannot be read", given));
  hv::Sha256 hash;
  std::uint64_t size = 0;
  std::vector<char> buf(65536);
  // The last read usually comes up short and sets the fail state, but gcount still tells how many
  // bytes arrived, so they must be hashed before the loop tests the stream again. A file of 70,000
  // bytes takes reads of 65,536 and 4,464; an empty one adds 0 bytes and gets size 0.
  while (in) {
    in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
    auto n = static_cast<std::size_t>(in.gcount());
    hash.update(std::span<const char>(buf.data(), n));
    size += n;
  }
  // End of file also ends the loop, so only bad() tells a real read error from a normal finish.
  if (in.bad()) return fail(fmt::format("{}: read failed", given));
  auto digest = hash.finish();
  if (!digest) return fail(digest.error());

  std::string url = url_path_encode(*rel);
  // Puts one slash between the two parts whether or not the base ends in one. Without a base the
  // address stays relative, such as "a/b.jar".
  if (l.base_url) url = l.base_url->ends_with('/') ? *l.base_url + url : *l.base_url + "/" + url;
  ordered_json ref;
  ref["url"] = url;
  ref["sha256"] = hv::hex_lower(std::string_view(reinterpret_cast<const char*>(digest->data()), digest->size()));
  ref["size"] = size;
  if (!args.empty()) ref["args"] = args;
  return ref;
}

// Options that only make sense together.
Status companions(const Options& o) {
  // Each main option with its companions. The check runs both ways, except that "webview2-arg" may
  // be absent when "webview2" is given. build relies on this: it dereferences the companion values
  // without testing them.
  const std::vector<std::pair<std::string, std::vector<std::string>>> groups = {
      {"shell", {"shell-version"}},
      {"java", {"java-version", "java-min-major"}},
      {"webview2", {"webview2-arg"}},
      {"ui", {"ui-version", "ui-requires-shell"}},
  };
  for (const auto& [main, parts] : groups) {
    for (const auto& part : parts) {
      bool optional_part = part == "webview2-arg";
      if (o.has(main) && !o.has(part) && !optional_part)
        return fail(fmt::format("--{} needs --{}", main, part));
      if (o.has(part) && !o.has(main)) return fail(fmt::format("--{} needs --{}", part, main));
    }
  }
  return {};
}

// Needs exactly one positional argument and options that passed companions. The first file or
// number that fails ends the build, so no partial manifest is returned.
Result<ordered_json> build(const Options& o) {
  Listing l{o.positional[0], o.get("base-url")};
  std::string platform = o.get("platform").value_or("linux-x86_64");
  std::uint64_t format = 1;
  if (auto f = o.get("format")) {
    auto n = parse_unsigned("format", *f, std::numeric_limits<std::uint32_t>::max());
    if (!n) return fail(n.error());
    format = *n;
  }
  // Wraps a file entry under the platform key, as in {"linux-x86_64": {...}}, so one run describes
  // one platform. The launcher and ui entries below skip this and hold the file entry directly.
  auto files_of = [&](const ordered_json& ref) {
    ordered_json files;
    files[platform] = ref;
    return files;
  };

  // Members in the order the format declares them.
  ordered_json m;
  m["format"] = format;
  if (auto f = o.get("shell")) {
    auto ref = file_ref(l, *f);
    if (!ref) return fail(ref.error());
    m["shell"] = ordered_json{{"version", *o.get("shell-version")}, {"files", files_of(*ref)}};
  }
  if (auto f = o.get("java")) {
    auto major = parse_unsigned("java-min-major", *o.get("java-min-major"),
                                std::numeric_limits<std::uint32_t>::max());
    if (!major) return fail(major.error());
    auto ref = file_ref(l, *f);
    if (!ref) return fail(ref.error());
    m["java"] = ordered_json{{"version", *o.get("java-version")}, {"minMajor", *major}, {"files", files_of(*ref)}};
  }
  if (auto f = o.get("webview2")) {
    // Repeated --webview2-arg options are gathered into one list; if there are none, file_ref
    // leaves "args" out.
    auto ref = file_ref(l, *f, o.all("webview2-arg"));
    if (!ref) return fail(ref.error());
    m["webview2"] = ordered_json{{"files", files_of(*ref)}};
  }
  if (auto f = o.get("launcher")) {
    auto ref = file_ref(l, *f);
    if (!ref) return fail(ref.error());
    m["launcher"] = *ref;
  }
  if (auto u = o.get("launcher-url")) m["launcherUrl"] = *u;
  if (auto f = o.get("ui")) {
    auto ref = file_ref(l, *f);
    if (!ref) return fail(ref.error());
    m["ui"] = ordered_json{{"version", *o.get("ui-version")},
                           {"requiresShell", *o.get("ui-requires-shell")},
                           {"file", *ref}};
  }
  if (auto t = o.get("issued")) m["issued"] = *t;
  return m;
}

}  // namespace

int cmd_manifest(const std::vector<std::string>& args) {
  static const std::set<std::string> known = {
      "out",      "base-url",     "platform",     "format",       "issued",         "shell",
      "shell-version", "java",    "java-version", "java-min-major", "webview2",     "webview2-arg",
      "launcher", "launcher-url", "ui",           "ui-version",   "ui-requires-shell"};
  auto report = [](const std::string& text) {
    std::fprintf(stderr, "hv-channel manifest: %s\n", text.c_str());
    return 1;
  };
  auto o = parse_options(args, known, {"webview2-arg"});
  // Turning a wrong folder count into an error sends it through the same branch as a bad option:
  // usage text and code 2. Later failures go through report and return 1.
  if (o && o->positional.size() != 1) o = fail("one channel folder expected");
  if (!o) {
    std::fprintf(stderr, "hv-channel manifest: %s\n%s", o.error().c_str(), kManifestUsage);
    return 2;
  }
  if (auto ok = companions(*o); !ok) return report(ok.error());
  auto m = build(*o);
  if (!m) return report(m.error());
  std::string text;
  try {
    text = m->dump(2) + "\n";
  } catch (const std::exception& e) {  // a value given on the command line that is not UTF-8
    return report(e.what());
  }
  // Unlike the file options, a given --out is not joined to the channel folder. Writing comes
  // last, so a failed check or an unreadable input leaves an existing manifest untouched.
  fs::path out = o->get("out").value_or((fs::path(o->positional[0]) / "manifest.json").string());
  if (auto ok = write_whole(out, text); !ok) return report(ok.error());
  return 0;
}

}  // namespace hvchan
