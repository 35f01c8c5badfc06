/*
 * Keeps telemetry events in a spool file, one JSON text per line, with optional attachments as .gz
 * files in a folder beside it. telemetry_add and telemetry_event append; telemetry_take reads a
 * batch and the oldest attachment without removing anything; telemetry_ack then deletes what the
 * caller names by id. Events that are not acknowledged are therefore offered again by the next
 * take. Every change to these files happens under a SpoolLock, which joins a process-wide mutex
 * with a file lock for other processes.
 */
#include "shell/telemetry.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <set>

#include "common/file_read.hpp"
#include "common/base64.hpp"
#include "common/text.hpp"
#include "platform/file_lock.hpp"
#include "platform/file_write.hpp"
#include "platform/random.hpp"
#include "shell/shell.hpp"
#include "shell/version.hpp"

namespace hv {
namespace fs = std::filesystem;

namespace {

// Holds `telemetry_lock` for its life and, once the folder exists, the flock that other
// processes on the same data folder honour. A lock file that cannot be opened leaves only the
// process lock: telemetry is best-effort and must not stop on a read-only folder.
class SpoolLock {
 public:
  SpoolLock() : guard_(telemetry_lock) {}
  void lock_files(const fs::path& dir) {
    if (auto lock = FileLock::acquire(dir / kSpoolLockFile)) file_ = std::move(*lock);
  }

 private:
  // Members are destroyed in reverse order, so the file lock is released before the mutex.
  std::unique_lock<std::mutex> guard_;
  FileLock file_;
};

// The lines of a text with their ends ("\n" or "\r\n") removed; a final line end starts no
// further line.
std::vector<std::string_view> split_lines(std::string_view text) {
  // The lines are views into the given text, which must outlive them. "a\r\nb\n" gives "a" and
  // "b".
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    std::string_view line = text.substr(start, nl - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = nl + 1;
  }
  return lines;
}

std::string join_lines(const std::vector<std::string_view>& lines) {
  std::string out;
  for (auto line : lines) {
    out += line;
    out += '\n';
  }
  return out;
}

bool is_blank(std::string_view line) { return trim(line).empty(); }

// Keeps the newer half of the lines. The spool is replaced by rename, so a crash in between
// leaves the old spool whole.
void spool_trim(const fs::path& spool) {
  auto text = file_read(spool);
  if (!text) return;
  auto lines = split_lines(*text);
  // Rounded down, so of five lines the oldest two go and three stay, and a spool of a single line
  // is left alone.
  std::size_t drop = lines.size() / 2;
  if (drop == 0) return;
  lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(drop));
  (void)file_replace(spool, join_lines(lines));
}

// One write on an O_APPEND descriptor under the locks. A spool whose last line was cut off by
// a crash gets a line feed first, so the torn line cannot swallow this event.
void append_line(const fs::path& spool, std::string line) {
  int fd = ::open(spool.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  struct stat st {};
  char last = '\n';
  if (::fstat(fd, &st) == 0 && st.st_size > 0) {
    // The append descriptor is write-only and cannot be read, so the last byte is fetched through
    // a second one. If that fails, the spool is taken to end in a line feed.
    int rd = ::open(spool.c_str(), O_RDONLY | O_CLOEXEC);
    if (rd >= 0) {
      if (::pread(rd, &last, 1, st.st_size - 1) != 1) last = '\n';
      ::close(rd);
    }
  }
  if (last != '\n') line.insert(line.begin(), '\n');
  std::size_t done = 0;
  // A write may take only part of the line, so the loop goes on from where it stopped. Any error
  // but EINTR ends it silently, and the next append closes the torn line.
  while (done < line.size()) {
    ssize_t n = ::write(fd, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

// Takes the SpoolLock itself, so no caller may hold one: telemetry_lock is not recursive.
void spool_append_text(const fs::path& data_dir, std::string line) {
  SpoolLock lock;
  const fs::path dir = telemetry_dir(data_dir);
  std::error_code ec;
  fs::create_directories(dir, ec);
  lock.lock_files(dir);
  const fs::path spool = dir / kSpoolFile;
  auto size = fs::file_size(spool, ec);
  // The size is checked before the append, so the spool can pass the limit by the line added here
  // and is trimmed at the next call. A spool that does not exist yet sets ec and skips the trim.
  if (!ec && size > kSpoolTrimAbove) spool_trim(spool);
  line += '\n';
  append_line(spool, std::move(line));
}

// Without indentation the dump holds no raw line feed, as those inside strings are escaped; the
// spool's rule of one event per line rests on this. Invalid UTF-8 is replaced, where the default
// handler would throw.
std::string compact(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

// A json value built from a signed C++ integer keeps the signed type even when it is positive, so
// the sign is tested too. Thus 5 passes in either type, while -1 and 1.5 do not.
bool is_unsigned_integer(const json& v) {
  return v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0);
}

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Both callers test the id with is_uuid_shape first, so it holds only hex digits and dashes and
// names a file directly in the blobs folder.
fs::path blob_path(const fs::path& data_dir, std::string_view id) {
  return telemetry_dir(data_dir) / kBlobsDir / (std::string(id) + ".gz");
}

}  // namespace

fs::path telemetry_dir(const fs::path& data_dir) { return data_dir / kTelemetryDir; }

std::uint64_t now_ms() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  // A system clock set before 1970 gives 0 instead of wrapping to a huge unsigned number.
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

std::string uuid_text(std::array<std::uint8_t, 16> b) {
  // Sets the version 4 and variant bits of a UUID and leaves the other bits alone: 0xFF becomes
  // 0x4F in byte 6 and 0xBF in byte 8.
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);
  std::string hex = hex_lower(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
         hex.substr(20);
}

std::string uuid_v4() {
  std::array<std::uint8_t, 16> bytes{};
  os_random(std::span<unsigned char>(bytes.data(), bytes.size()));
  return uuid_text(bytes);
}

// Tests length, dashes and hex digits of either case, but not the version or variant bits.
bool is_uuid_shape(std::string_view id) {
  if (id.size() != 36) return false;
  for (std::size_t i = 0; i < id.size(); ++i) {
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? id[i] != '-' : !is_hex_digit(id[i])) return false;
  }
  return true;
}

void spool_append(const fs::path& data_dir, const json& event) { spool_append_text(data_dir, compact(event)); }

void telemetry_event(const fs::path& data_dir, std::string_view kind, json data) {
  json event = {{"id", uuid_v4()}, {"ts", now_ms()}, {"kind", std::string(kind)}, {"data", std::move(data)}};
  spool_append(data_dir, event);
}

// Lists the attachments oldest first, which both the pruning in telemetry_add and the choice in
// telemetry_take rely on. Equal times are ordered by path, so the result does not depend on the
// directory's order.
Result<std::vector<BlobEntry>> blob_list(const fs::path& blobs_dir) {
  std::error_code ec;
  fs::directory_iterator it(blobs_dir, ec);
  if (ec) return fail(ec.message());
  std::vector<BlobEntry> out;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return fail(ec.message());
    const fs::path& p = it->path();
    if (p.extension() != ".gz") continue;
    std::error_code tec;
    auto t = it->last_write_time(tec);
    // A file whose time cannot be read, for instance because it has just been removed, is left out
    // and does not fail the list.
    if (tec) continue;
    out.push_back({t, p});
  }
  // A failed increment makes the iterator equal to the end, so the loop stops as if it were done;
  // this test keeps a partial list from being returned.
  if (ec) return fail(ec.message());
  std::sort(out.begin(), out.end(), [](const BlobEntry& a, const BlobEntry& b) {
    if (a.time != b.time) return a.time < b.time;
    return a.path < b.path;  // component by component
  });
  return out;
}

Status telemetry_add(const fs::path& data_dir, json event, const std::optional<std::string>& blob) {
  if (!event.is_object()) return fail(std::string(kNoIdText));
  auto id = event.find("id");
  if (id == event.end() || !id->is_string() || id->get_ref<const std::string&>().size() != 36)
    return fail(std::string(kNoIdText));
  const std::string event_id = id->get<std::string>();
  auto ts = event.find("ts");
  // Set before the dump, so the size limit below applies to the line as it will be stored.
  if (ts == event.end() || !is_unsigned_integer(*ts)) event["ts"] = now_ms();
  std::string line = compact(event);
  if (line.size() > kEventMaxBytes) return fail(std::string(kEventTooLargeText));
  if (!blob) {
    spool_append_text(data_dir, std::move(line));
    return {};
  }
  // Decoded before anything is written: when the attachment is not valid base64, the event is not
  // stored either.
  auto bytes = base64_decode(*blob);
  if (!bytes) return fail(bytes.error());
  if (is_uuid_shape(event_id)) {
    // This lock ends with the block, before spool_append_text takes its own; holding it longer
    // would deadlock.
    SpoolLock lock;
    const fs::path blobs = telemetry_dir(data_dir) / kBlobsDir;
    std::error_code ec;
    fs::create_directories(blobs, ec);
    if (ec) return fail(ec.message());
    lock.lock_files(telemetry_dir(data_dir));
    if (auto list = blob_list(blobs)) {
      std::size_t remaining = list->size();
      for (const auto& entry : *list) {
        // Stops at one file fewer than kBlobsKept, which leaves room for the new one: with exactly
        // kBlobsKept files present, one is removed. A removal that fails is counted all the same,
        // so the loop never goes further into the newer files to make up for it.
        if (remaining < kBlobsKept) break;
        std::error_code rec;
        fs::remove(entry.path, rec);
        --remaining;
      }
    }
    if (auto wec = file_replace(blob_path(data_dir, event_id), *bytes)) return fail(wec.message());
  }
  // An id that cannot name a file keeps its event and loses only the attachment.
  spool_append_text(data_dir, std::move(line));
  return {};
}

json spool_take_events(std::string_view text, std::uint64_t budget) {
  // A line that is not JSON (a damaged disk, a torn write, bytes that are not UTF-8, nesting
  // too deep to answer safely) is skipped and costs nothing; it never holds back the lines
  // after it.
  json events = json::array();
  std::uint64_t taken = 0;
  for (auto line : split_lines(text)) {
    if (is_blank(line)) continue;
    const std::uint64_t cost = line.size();
    if (taken + cost > budget) {
      // The first event is taken even when it alone exceeds the budget, or it would block the
      // spool for good. With a budget of 100, lines of 150 and 40 bytes give only the first; lines
      // of 60 and 50 also give only the first, as 110 is too much.
      if (!events.empty()) break;
    } else if (events.size() >= kTakeMaxEvents) {
      break;
    }
    json value = json_parse_bounded(line);
    if (value.is_discarded()) continue;
    events.push_back(std::move(value));
    taken += cost;
  }
  return events;
}

// Drops the acknowledged events and blank lines. A line that does not parse or has no text id
// cannot be matched, so it is kept with its bytes unchanged.
std::string spool_without_acked(std::string_view text, const std::vector<std::string>& ids) {
  const std::set<std::string, std::less<>> acked(ids.begin(), ids.end());
  std::vector<std::string_view> kept;
  for (auto line : split_lines(text)) {
    if (is_blank(line)) continue;
    json value = json::parse(line, nullptr, false);
    if (!value.is_discarded() && value.is_object()) {
      auto id = value.find("id");
      if (id != value.end() && id->is_string() && acked.contains(id->get_ref<const std::string&>())) continue;
    }
    kept.push_back(line);
  }
  return join_lines(kept);
}

json telemetry_take(const fs::path& data_dir, std::optional<std::uint64_t> max_bytes) {
  const std::uint64_t budget = std::clamp(max_bytes.value_or(kTakeBudgetDefault), kTakeBudgetMin, kTakeBudgetMax);
  SpoolLock lock;
  const fs::path dir = telemetry_dir(data_dir);
  std::error_code ec;
  fs::create_directories(dir, ec);
  lock.lock_files(dir);

  json events = json::array();
  if (auto text = file_read(dir / kSpoolFile)) events = spool_take_events(*text, budget);

  json blob = nullptr;
  // One attachment goes out per call, and the next oldest follows once this one is acknowledged.
  // Its id is the file name without ".gz", the form telemetry_ack expects back.
  if (auto list = blob_list(dir / kBlobsDir); list && !list->empty()) {
    const fs::path& oldest = list->front().path;
    if (auto bytes = file_read(oldest))
      blob = json{{"data", base64_encode(*bytes)}, {"id", utf8_lossy(oldest.stem().string())}};
  }

  std::string install;
  // The install id is made at the first take and reused from its file afterwards. A text that is
  // not 36 characters long after trimming is replaced by a new id.
  if (auto text = file_read(dir / kInstallIdFile); text && trim(*text).size() == 36) {
    install = std::string(trim(*text));
  } else {
    install = uuid_v4();
    (void)file_replace(dir / kInstallIdFile, install);
  }
  return json{{"blob", std::move(blob)}, {"events", std::move(events)}, {"install", install}, {"shell", shell_version()}};
}

Status telemetry_ack(const fs::path& data_dir, const std::vector<std::string>& ids,
                     const std::optional<std::string>& blob) {
  SpoolLock lock;
  const fs::path dir = telemetry_dir(data_dir);
  lock.lock_files(dir);
  if (!ids.empty()) {
    // The spool is read again under the lock, so events appended since the take are kept. If the
    // rewrite fails, the function returns before the attachment is deleted.
    if (auto text = file_read(dir / kSpoolFile)) {
      if (auto ec = file_replace(dir / kSpoolFile, spool_without_acked(*text, ids))) return fail(ec.message());
    }
  }
  if (blob && is_uuid_shape(*blob)) {
    std::error_code ec;
    fs::remove(blob_path(data_dir, *blob), ec);
  }
  return {};
}

void register_telemetry_commands(CommandRegistry& registry) {
  registry.add("telemetry_add", [](const CommandCall& c) -> Result<json> {
    if (auto ok = telemetry_add(c.shell().data_dir, c.value("event"), c.opt_text("blob")); !ok) return fail(ok.error());
    return json(nullptr);
  });
  registry.add("telemetry_take", [](const CommandCall& c) -> Result<json> {
    return telemetry_take(c.shell().data_dir, c.opt_uint("maxBytes"));
  });
  registry.add("telemetry_ack", [](const CommandCall& c) -> Result<json> {
    if (auto ok = telemetry_ack(c.shell().data_dir, c.text_list("ids"), c.opt_text("blob")); !ok) return fail(ok.error());
    return json(nullptr);
  });
}

}  // namespace hv
