// publish: puts an interface package (packed from a folder) and/or a shell build into a channel
// folder, rewrites the "ui" and "shell" members of its manifest.json (keeping every other
// member) and signs it again, in one step.
#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <fmt/format.h>

#include "common/json.hpp"
#include "common/sha256.hpp"
#include "common/text.hpp"
#include "tool.hpp"

namespace hvchan {

namespace {

using hv::ordered_json;

constexpr const char* kPublishUsage =
    "usage: hv-channel publish <channel-folder> --key SECRET-KEY-FILE [--platform KEY]\n"
    "         [--ui-dir FOLDER --ui-version V [--ui-requires-shell V]]\n"
    "         [--shell-build FILE --shell-version V]\n";

// Every file and folder below `from`, sorted, as paths relative to it. Links and other kinds
// are refused: a package holds plain files.
Result<std::vector<fs::path>> package_listing(const fs::path& from) {
  std::vector<fs::path> out;
  std::error_code ec;
  // increment(ec) turns the iterator into the end one when it fails, so the loop could stop with a
  // partial list; the check of ec after the loop makes that an error.
  for (fs::recursive_directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
    // symlink_status looks at the entry itself, not at what it points to, so a link fails the test
    // below even when its target is a plain file.
    auto status = it->symlink_status(ec);
    if (ec) break;
    if (!fs::is_regular_file(status) && !fs::is_directory(status))
      return fail(fmt::format("{}: only files and folders can be packed", it->path().string()));
    out.push_back(it->path().lexically_relative(from));
  }
  if (ec) return fail(fmt::format("{}: {}", from.string(), ec.message()));
  // Sorting makes the entry order independent of the file system's, and a folder comes before what
  // it holds, since "a" compares less than "a/b".
  std::sort(out.begin(), out.end());
  return out;
}

// A gzip-compressed tar archive holding the folder's contents below "ui/".
Status pack_ui(const fs::path& from, const fs::path& archive_path) {
  std::error_code ec;
  if (!fs::is_regular_file(from / "index.html", ec))
    return fail(fmt::format("{}: no index.html in the folder", from.string()));
  auto listing = package_listing(from);
  if (!listing) return fail(listing.error());
  archive* a = archive_write_new();
  archive_write_add_filter_gzip(a);
  archive_write_set_format_pax_restricted(a);
  // The archive grows under a side name in the same folder and takes its real name by rename once
  // complete, so a failed write leaves an earlier archive of that name as it was.
  const fs::path part = archive_path.string() + ".part";
  Status result;
  // Keeps the failure in result, which the steps below test before going on. The message text
  // belongs to the archive object, so this has to run before archive_write_free.
  auto failed = [&](const std::string& what) {
    const char* text = archive_error_string(a);
    result = fail(fmt::format("{}: {}", what, text ? text : "write failed"));
  };
  if (archive_write_open_filename(a, part.c_str()) != ARCHIVE_OK) failed(part.string());
  // Adds one entry. The size must be set before the header is written, and a folder or an empty
  // file is a header with no data.
  auto add = [&](const std::string& name, bool dir, const std::string& data) {
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, name.c_str());
    archive_entry_set_filetype(e, dir ? AE_IFDIR : AE_IFREG);
    archive_entry_set_perm(e, dir ? 0755 : 0644);
    archive_entry_set_size(e, static_cast<la_int64_t>(data.size()));
    // A fixed time, like the fixed modes above, keeps this metadata the same however the source
    // folder was copied.
    archive_entry_set_mtime(e, 0, 0);
    if (archive_write_header(a, e) != ARCHIVE_OK ||
        (!data.empty() && archive_write_data(a, data.data(), data.size()) < 0))
      failed(name);
    archive_entry_free(e);
  };
  if (result) add("ui/", true, {});
  for (const auto& rel : *listing) {
    if (!result) break;
    const fs::path full = from / rel;
    if (fs::is_directory(full, ec)) {
      add("ui/" + rel.generic_string() + "/", true, {});
      continue;
    }
    auto data = read_whole(full);
    if (!data) {
      result = fail(data.error());
      break;
    }
    add("ui/" + rel.generic_string(), false, *data);
  }
  // Closing writes what is still buffered and the end of the archive, so it can fail even when the
  // entries went well; it has to succeed before the rename.
  if (result && archive_write_close(a) != ARCHIVE_OK) failed(part.string());
  archive_write_free(a);
  if (result) fs::rename(part, archive_path, ec);
  if (result && ec) result = fail(fmt::format("{}: {}", archive_path.string(), ec.message()));
  if (!result) fs::remove(part, ec);
  return result;
}

// The manifest's reference to a file of the channel folder: its relative address, digest, size.
Result<ordered_json> channel_file_ref(const fs::path& folder, const fs::path& file) {
  // The digest and size are taken from the bytes as they lie on disk, so the file must be complete
  // before this is called.
  auto bytes = read_whole(file);
  if (!bytes) return fail(bytes.error());
  auto digest = hv::sha256(*bytes);
  if (!digest) return fail(digest.error());
  ordered_json ref;
  // Works on the path text alone: folder "c" and file "c/ui/ui-1.2.tar.gz" give
  // "ui/ui-1.2.tar.gz", with forward slashes.
  ref["url"] = file.lexically_relative(folder).generic_string();
  ref["sha256"] = hv::hex_lower(std::string_view(reinterpret_cast<const char*>(digest->data()), digest->size()));
  ref["size"] = bytes->size();
  return ref;
}

// A version becomes part of a file name: one plain name, nothing that climbs or separates.
bool plain_version(const std::string& v) {
  return !v.empty() && v != "." && v != ".." && v.find('/') == std::string::npos && v.find('\0') == std::string::npos;
}

}  // namespace

int cmd_publish(const std::vector<std::string>& args) {
  static const std::set<std::string> known = {"key",        "platform",      "ui-dir",       "ui-version",
                                              "ui-requires-shell", "shell-build", "shell-version"};
  auto report = [](const std::string& text) {
    std::fprintf(stderr, "hv-channel publish: %s\n", text.c_str());
    return 1;
  };
  // Each check runs only while o still holds options, so the first failure is the one reported.
  // Usage errors return 2, where failures passed to report return 1.
  auto o = parse_options(args, known);
  if (o && o->positional.size() != 1) o = fail("one channel folder expected");
  if (o && !o->has("key")) o = fail("--key is required");
  if (o && o->has("ui-dir") != o->has("ui-version")) o = fail("--ui-dir and --ui-version go together");
  if (o && o->has("shell-build") != o->has("shell-version")) o = fail("--shell-build and --shell-version go together");
  if (o && !o->has("ui-dir") && !o->has("shell-build")) o = fail("nothing to publish: --ui-dir or --shell-build");
  if (!o) {
    std::fprintf(stderr, "hv-channel publish: %s\n%s", o.error().c_str(), kPublishUsage);
    return 2;
  }
  const fs::path folder = o->positional[0];
  const std::string platform = o->get("platform").value_or("linux-x86_64");
  const fs::path manifest_path = folder / "manifest.json";

  ordered_json m;
  std::error_code ec;
  if (fs::exists(manifest_path, ec)) {
    auto text = read_whole(manifest_path);
    if (!text) return report(text.error());
    // With exceptions off, bad JSON comes back as a discarded value. Stopping here keeps an
    // unreadable manifest from being replaced by one that lost its other members.
    m = ordered_json::parse(*text, nullptr, false);
    if (m.is_discarded() || !m.is_object()) return report(manifest_path.string() + ": not a JSON object");
  } else {
    m["format"] = 1;
  }

  if (auto dir = o->get("ui-dir")) {
    const std::string version = *o->get("ui-version");
    if (!plain_version(version)) return report("--ui-version: not a plain version text");
    fs::create_directories(folder / "ui", ec);
    const fs::path archive = folder / "ui" / fmt::format("ui-{}.tar.gz", version);
    if (auto ok = pack_ui(*dir, archive); !ok) return report(ok.error());
    auto ref = channel_file_ref(folder, archive);
    if (!ref) return report(ref.error());
    m["ui"] = ordered_json{{"version", version},
                           {"requiresShell", o->get("ui-requires-shell").value_or("0")},
                           {"file", *ref}};
    std::printf("interface %s: %s\n", version.c_str(), archive.string().c_str());
  }
  if (auto build = o->get("shell-build")) {
    const std::string version = *o->get("shell-version");
    if (!plain_version(version)) return report("--shell-version: not a plain version text");
    fs::create_directories(folder / "shell", ec);
    const fs::path target = folder / "shell" / fmt::format("halvoren-{}", version);
    auto bytes = read_whole(*build);
    if (!bytes) return report(bytes.error());
    if (auto ok = write_whole(target, *bytes, fs::perms(0755)); !ok) return report(ok.error());
    auto ref = channel_file_ref(folder, target);
    if (!ref) return report(ref.error());
    ordered_json files;
    // The files object starts empty, so the new member lists this platform alone, whatever the old
    // one held.
    files[platform] = *ref;
    m["shell"] = ordered_json{{"version", version}, {"files", files}};
    std::printf("shell %s: %s\n", version.c_str(), target.string().c_str());
  }

  std::string text;
  try {
    // dump throws on text that is not valid UTF-8, which a version or platform from the command
    // line may be; the manifest on disk is still untouched at this point.
    text = m.dump(2) + "\n";
  } catch (const std::exception& e) {
    return report(e.what());
  }
  if (auto ok = write_whole(manifest_path, text); !ok) return report(ok.error());
  // Signing comes last, over the manifest just written, and its result is the exit status of the
  // whole command.
  return cmd_sign({*o->get("key"), manifest_path.string()});
}

}  // namespace hvchan
