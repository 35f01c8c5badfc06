#include "common/targz.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/format.h>

namespace hv {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kReadBlock = 65'536;

// libarchive's write-disk refusals are kept as a backstop behind the checks below. It writes
// relative names against the process's working folder and has no base-folder setting, so every
// name is joined to the target first: the refusal of absolute names is therefore ours (an
// absolute name in the archive is never joined).
constexpr int kDiskFlags = ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_UNLINK |
                           ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS;

// Permission bits kept: no setuid, setgid or sticky bit, no write for group and others.
constexpr mode_t kKeptPerm = 0755;

// Closed after the archive objects that read from it (declared before them).
struct FdCloser {
  int fd = -1;
  ~FdCloser() {
    if (fd >= 0) ::close(fd);
  }
};

struct ReadFree {
  void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteFree {
  void operator()(archive* a) const { archive_write_free(a); }
};

std::string errno_text(int err) { return std::generic_category().message(err); }

std::string archive_text(archive* a) {
  const char* text = archive_error_string(a);
  if (text && *text) return text;
  const int err = archive_errno(a);
  return err ? errno_text(err) : std::string("unknown failure");
}

// The parts of an archive name, without empty and "." parts. None when the name is absolute or
// has a ".." part.
std::optional<std::vector<std::string>> name_parts(std::string_view name) {
  if (name.starts_with('/')) return std::nullopt;
  std::vector<std::string> parts;
  std::size_t at = 0;
  while (at <= name.size()) {
    std::size_t slash = name.find('/', at);
    std::string_view part = name.substr(at, slash == std::string_view::npos ? std::string_view::npos : slash - at);
    if (part == "..") return std::nullopt;
    if (!part.empty() && part != ".") parts.emplace_back(part);
    if (slash == std::string_view::npos) break;
    at = slash + 1;
  }
  return parts;
}

// True when no part on the way from the root to the entry (the entry itself excluded) is a
// symbolic link. What does not exist yet is made as a folder by the disk writer, which also
// replaces a file that stands where a folder must go.
bool parents_are_real_folders(const fs::path& root, const std::vector<std::string>& parts) {
  fs::path at = root;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    at /= parts[i];
    struct stat st{};
    if (::lstat(at.c_str(), &st) != 0) return errno == ENOENT;
    if (S_ISLNK(st.st_mode)) return false;
    if (!S_ISDIR(st.st_mode)) return true;
  }
  return true;
}

fs::path joined(const fs::path& root, const std::vector<std::string>& parts) {
  fs::path out = root;
  for (const auto& p : parts) out /= p;
  return out;
}

enum class Verdict { write, skip };

// Decides on one entry and, when it is written, rewrites its names to absolute paths below
// `root` and its permission bits to the kept ones.
Verdict prepare_entry(archive_entry* entry, const fs::path& root) {
  const char* raw = archive_entry_pathname(entry);
  if (!raw) return Verdict::skip;
  auto parts = name_parts(raw);
  if (!parts || parts->empty()) return Verdict::skip;  // escaping, or the root itself
  if (!parents_are_real_folders(root, *parts)) return Verdict::skip;

  if (const char* link = archive_entry_hardlink(entry)) {
    auto link_parts = name_parts(link);
    if (!link_parts || link_parts->empty() || !parents_are_real_folders(root, *link_parts)) return Verdict::skip;
    // Only a regular file already unpacked: a hard link to a symbolic link would carry that
    // link's target to another depth.
    struct stat st{};
    if (::lstat(joined(root, *link_parts).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return Verdict::skip;
    archive_entry_set_hardlink(entry, joined(root, *link_parts).c_str());
  } else {
    switch (archive_entry_filetype(entry)) {
      case AE_IFREG:
      case AE_IFDIR:
        break;
      case AE_IFLNK: {
        const char* target = archive_entry_symlink(entry);
        if (!target || !symlink_target_stays_inside(target, parts->size() - 1)) return Verdict::skip;
        break;
      }
      default:
        return Verdict::skip;  // devices, pipes, sockets
    }
  }

  mode_t perm = archive_entry_perm(entry) & kKeptPerm;
  perm |= archive_entry_filetype(entry) == AE_IFDIR ? S_IRWXU : (S_IRUSR | S_IWUSR);
  archive_entry_set_perm(entry, perm);
  archive_entry_set_pathname(entry, joined(root, *parts).c_str());
  return Verdict::write;
}

Status copy_data(archive* in, archive* out) {
  const void* block = nullptr;
  size_t size = 0;
  la_int64_t offset = 0;
  while (true) {
    int rc = archive_read_data_block(in, &block, &size, &offset);
    if (rc == ARCHIVE_EOF) return {};
    if (rc < ARCHIVE_WARN) return fail(archive_text(in));
    if (archive_write_data_block(out, block, size, offset) < ARCHIVE_WARN) return fail(archive_text(out));
  }
}

}  // namespace

bool symlink_target_stays_inside(std::string_view target, std::size_t link_depth) {
  if (target.empty() || target.starts_with('/')) return false;
  std::size_t ups = 0;
  bool named = false;  // a normal part has been seen
  std::size_t at = 0;
  while (at <= target.size()) {
    std::size_t slash = target.find('/', at);
    std::string_view part =
        target.substr(at, slash == std::string_view::npos ? std::string_view::npos : slash - at);
    if (part == "..") {
      if (named) return false;  // ".." after a part that may itself be a link
      ++ups;
    } else if (!part.empty() && part != ".") {
      named = true;
    }
    if (slash == std::string_view::npos) break;
    at = slash + 1;
  }
  return ups <= link_depth;
}

Status targz_unpack(const fs::path& archive_path, const fs::path& target) {
  // Opened here so that a missing or unreadable archive answers the system's text alone.
  FdCloser file{::open(archive_path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) return fail(errno_text(errno));
  auto unpack_fail = [&](const std::string& text) {
    return fail(fmt::format("unpack {}: {}", archive_path.string(), text));
  };

  std::error_code ec;
  fs::create_directories(target, ec);
  // Without links on the way, so that the disk writer's link test passes for the folder itself.
  fs::path root = ec ? fs::path() : fs::canonical(target, ec);
  if (ec) return unpack_fail(ec.message());

  std::unique_ptr<archive, ReadFree> in(archive_read_new());
  std::unique_ptr<archive, WriteFree> out(archive_write_disk_new());
  if (!in || !out) return unpack_fail("out of memory");
  archive_read_support_filter_gzip(in.get());
  archive_read_support_format_tar(in.get());
  archive_write_disk_set_options(out.get(), kDiskFlags);
  // The descriptor stays ours: libarchive reads from it but does not close it.
  if (archive_read_open_fd(in.get(), file.fd, kReadBlock) != ARCHIVE_OK) return unpack_fail(archive_text(in.get()));

  Status result;
  while (result) {
    archive_entry* entry = nullptr;
    int rc = archive_read_next_header(in.get(), &entry);
    if (rc == ARCHIVE_EOF) break;
    if (rc < ARCHIVE_WARN) {
      result = unpack_fail(archive_text(in.get()));
      break;
    }
    if (prepare_entry(entry, root) == Verdict::skip) continue;  // its data is skipped by the next read
    if (archive_write_header(out.get(), entry) < ARCHIVE_WARN) {
      result = unpack_fail(archive_text(out.get()));
      break;
    }
    if (archive_entry_size(entry) > 0) {
      if (auto copied = copy_data(in.get(), out.get()); !copied) result = unpack_fail(copied.error());
    }
    if (result && archive_write_finish_entry(out.get()) < ARCHIVE_WARN) result = unpack_fail(archive_text(out.get()));
  }
  // Applies the folders' deferred times and permissions.
  if (archive_write_close(out.get()) < ARCHIVE_WARN && result) result = unpack_fail(archive_text(out.get()));
  archive_read_close(in.get());
  return result;
}

}  // namespace hv
