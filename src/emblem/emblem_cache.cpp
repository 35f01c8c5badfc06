/*
 * Turns a picture into a folder of sheets with a record beside them, and reads such folders back.
 * A build makes the sheets in memory, stores them, then the source, and writes the record last, so
 * a new record appears only after the files it describes. Folder names and revisions are shortened
 * SHA-256 digests. Nothing here takes a lock: callers must keep two builds of one folder apart,
 * because the temporary names are fixed.
 */
#include "emblem/emblem_cache.hpp"

#include <fmt/format.h>

#include <array>
#include <fstream>
#include <system_error>

#include "common/file_read.hpp"
#include "common/sha256.hpp"
#include "common/text.hpp"
#include "emblem/sheet_build.hpp"
#include "platform/file_write.hpp"
#include "shell/log_text.hpp"

namespace hv {

namespace fs = std::filesystem;

namespace {

// Gives 2 * n digits, so n may be at most 32, the length of the digest. A failed hash gives zeros
// of the same width.
std::string digest_hex(std::string_view bytes, std::size_t n) {
  auto d = sha256(bytes);
  if (!d) return std::string(n * 2, '0');
  return hex_lower(std::string_view(reinterpret_cast<const char*>(d->data()), n));
}

// An absent validator is stored as null rather than left out; text_of in the jobs reads null as
// none.
json opt_text(const std::optional<std::string>& s) { return s ? json(*s) : json(nullptr); }

std::string sheet_name(std::uint32_t size) { return fmt::format("em{}.png", size); }

Status error_status(const std::error_code& ec) { return std::unexpected(ec.message()); }

}  // namespace

std::string emblem_key(std::string_view address) { return digest_hex(address, 8); }

std::string picture_rev(std::string_view bytes) { return digest_hex(bytes, 6); }

fs::path emblem_root(const fs::path& data_dir) { return data_dir / "emblems"; }

fs::path emblem_dir(const fs::path& data_dir, std::string_view address) {
  return emblem_root(data_dir) / emblem_key(address);
}

std::optional<json> read_meta(const fs::path& folder) { return json_file_read(folder / "meta.json"); }

Status write_meta(const fs::path& folder, const json& meta) {
  if (auto ec = file_replace(folder / "meta.json", meta.dump()); ec) return error_status(ec);
  return {};
}

// A clock set before 1970 gives 0 instead of wrapping to a huge number.
std::uint64_t unix_now() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  return secs < 0 ? 0 : static_cast<std::uint64_t>(secs);
}

json emblem_info(const json& meta) {
  json info = json::object();
  for (const char* key : {"key", "rev", "frames", "cols", "rows", "delays", "sizes", "color"}) {
    auto it = meta.is_object() ? meta.find(key) : meta.end();
    info[key] = (meta.is_object() && it != meta.end()) ? *it : json(nullptr);
  }
  return info;
}

// An error while looking counts as a missing sheet. An empty list answers true, which is why
// meta_sizes refuses a record with no sizes.
bool sheets_present(const fs::path& folder, std::span<const std::uint32_t> sizes) {
  for (std::uint32_t s : sizes) {
    std::error_code ec;
    if (!fs::exists(folder / sheet_name(s), ec)) return false;
  }
  return true;
}

// One bad entry rejects the whole list. The limit is tested on the 64-bit value before it is
// narrowed; otherwise 4294967308 would come out as 12.
std::optional<std::vector<std::uint32_t>> meta_sizes(const json& meta) {
  if (!meta.is_object()) return std::nullopt;
  auto it = meta.find("sizes");
  if (it == meta.end() || !it->is_array() || it->empty()) return std::nullopt;
  std::vector<std::uint32_t> out;
  for (const auto& v : *it) {
    if (!v.is_number_unsigned() || v.get<std::uint64_t>() > 96) return std::nullopt;
    out.push_back(v.get<std::uint32_t>());
  }
  return out;
}

// The temporary file lies in the same folder, so the rename can replace the old sheet in one step,
// and a failed write leaves the old sheet as it was.
Status sheet_store(const fs::path& folder, const std::string& name, std::span<const std::uint8_t> bytes) {
  const fs::path part = folder / (name + ".part");
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    if (!out) return std::unexpected(fmt::format("{}: cannot be written", part.string()));
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closed by hand so that an error in flushing the last bytes shows in the test below; the
    // destructor would swallow it.
    out.close();
    if (!out) {
      std::error_code ignored;
      fs::remove(part, ignored);
      return std::unexpected(fmt::format("{}: cannot be written", part.string()));
    }
  }
  std::error_code ec;
  fs::rename(part, folder / name, ec);
  if (ec) return error_status(ec);
  return {};
}

// A picture that cannot be decoded fails before the folder is touched, so an older emblem stays
// usable. Failures to store are returned but not logged here.
Result<json> emblem_build(const fs::path& folder, const std::string& url, std::string_view bytes,
                          const std::optional<std::string>& etag, const std::optional<std::string>& modified,
                          const EmblemLog& log) {
  const auto started = std::chrono::steady_clock::now();
  auto made = emblem_sheets_make(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  if (!made) {
    if (log) log(fmt::format("emblem {}: {}", log_clean(url), log_clean(made.error())));
    return std::unexpected(made.error());
  }

  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(ec.message());
  // The sheets come in the order of SHEET_SIZES, so one index serves both the name and the bytes.
  for (std::size_t i = 0; i < SHEET_SIZES.size(); ++i) {
    Status stored = sheet_store(folder, sheet_name(static_cast<std::uint32_t>(SHEET_SIZES[i])), made->sheets[i]);
    if (!stored) return std::unexpected(stored.error());
  }
  // When emblem_load rebuilds from the stored source, the bytes are equal and the file is not
  // written again.
  auto old_source = file_read(folder / "source");
  if (!old_source || *old_source != bytes) {
    if (auto wec = file_replace(folder / "source", bytes); wec) return std::unexpected(wec.message());
  }

  // emblem_load accepts a record only if "v" is 2, so a change of the record's format has to
  // change the number in both places. The revision is taken from the picture's bytes, not from the
  // sheets, and emblem_recheck compares it with a new download.
  json meta = {
      {"url", url},
      {"key", emblem_key(url)},
      {"rev", picture_rev(bytes)},
      {"v", 2},
      {"etag", opt_text(etag)},
      {"modified", opt_text(modified)},
      {"checked", unix_now()},
      {"frames", made->frames},
      {"cols", made->grid.cols},
      {"rows", made->grid.rows},
      {"delays", made->delays},
      {"sizes", SHEET_SIZES},
      {"source", {made->source.width, made->source.height}},
      {"color", opt_text(made->color)},
  };
  if (Status w = write_meta(folder, meta); !w) return std::unexpected(w.error());

  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  if (log)
    log(fmt::format("emblem {}: {}x{}, {} frame(s), made in {} ms", log_clean(url), made->source.width,
                    made->source.height, made->frames, ms.count()));
  return meta;
}

}  // namespace hv
