/*
 * Turns a list of TarEntry values into one archive on disk. The tar_* helpers fill a TarEntry for
 * the common kinds, and write_targz walks the list in order, writing a header and then the data
 * for each entry. The order given is the order in the archive, so a test can place a link first
 * and then an entry that goes through it. No helper exists for a fifo; such an entry is built with
 * braces.
 */
#pragma once
// Writes small gzip-compressed tar archives for tests with libarchive's writer, entry names,
// link targets and modes exactly as given (nothing is cleaned, so hostile names can be made).
// Header-only so any test binary can use it.
#include <archive.h>
#include <archive_entry.h>
#include <sys/types.h>

#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace hv::test {

struct TarEntry {
  enum class Kind { file, dir, symlink, hardlink, fifo };
  Kind kind = Kind::file;
  std::string name;
  std::string data;  // files (and hard links that carry data)
  std::string link;  // symlink target or hard-link target name
  mode_t mode = 0644;
  // Fixed, so that a test can compare the unpacked time with a known value; the helpers leave it
  // at this default.
  std::time_t mtime = 1'700'000'000;
};

inline TarEntry tar_file(std::string name, std::string data, mode_t mode = 0644) {
  return {TarEntry::Kind::file, std::move(name), std::move(data), {}, mode};
}
inline TarEntry tar_dir(std::string name, mode_t mode = 0755) {
  return {TarEntry::Kind::dir, std::move(name), {}, {}, mode};
}
inline TarEntry tar_symlink(std::string name, std::string target) {
  return {TarEntry::Kind::symlink, std::move(name), {}, std::move(target), 0777};
}
inline TarEntry tar_hardlink(std::string name, std::string target, std::string data = {}) {
  return {TarEntry::Kind::hardlink, std::move(name), std::move(data), std::move(target), 0644};
}

inline void write_targz(const std::filesystem::path& out, const std::vector<TarEntry>& entries) {
  archive* a = archive_write_new();
  archive_write_add_filter_gzip(a);
  archive_write_set_format_pax_restricted(a);
  if (archive_write_open_filename(a, out.c_str()) != ARCHIVE_OK) {
    // The text belongs to the archive object, so it is copied before archive_write_free releases
    // it.
    std::string text = archive_error_string(a) ? archive_error_string(a) : "open";
    archive_write_free(a);
    throw std::runtime_error("tar writer: " + text);
  }
  for (const TarEntry& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.name.c_str());
    archive_entry_set_mtime(entry, e.mtime, 0);
    archive_entry_set_uid(entry, 1000);
    archive_entry_set_gid(entry, 1000);
    switch (e.kind) {
      case TarEntry::Kind::file:
        archive_entry_set_filetype(entry, AE_IFREG);
        break;
      case TarEntry::Kind::dir:
        archive_entry_set_filetype(entry, AE_IFDIR);
        break;
      case TarEntry::Kind::symlink:
        archive_entry_set_filetype(entry, AE_IFLNK);
        archive_entry_set_symlink(entry, e.link.c_str());
        break;
      case TarEntry::Kind::hardlink:
        // A hard link has no file type of its own: the entry is a regular file, and the link name
        // set next makes it a link.
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_hardlink(entry, e.link.c_str());
        break;
      case TarEntry::Kind::fifo:
        archive_entry_set_filetype(entry, AE_IFIFO);
        break;
    }
    archive_entry_set_perm(entry, e.mode);
    // The header holds the length and goes out before the data, so the size must be set first;
    // "kept" gives 4.
    archive_entry_set_size(entry, static_cast<la_int64_t>(e.data.size()));
    archive_write_header(a, entry);
    if (!e.data.empty()) archive_write_data(a, e.data.data(), e.data.size());
    archive_entry_free(entry);
  }
  // Closing writes the end-of-archive marker and flushes the gzip stream; the file is complete
  // after this.
  archive_write_close(a);
  archive_write_free(a);
}

}  // namespace hv::test
