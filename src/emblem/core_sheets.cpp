// The core's ready sheets: the description checked, one PNG per size downloaded, each sheet
// checked against its expected size and stored as it came, then the core-form record.
#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cctype>
#include <variant>

#include "emblem/emblem_download.hpp"
#include "emblem/emblem_jobs.hpp"
#include "emblem/sheet_build.hpp"
#include "shell/log_text.hpp"

namespace hv {

namespace {

bool is_hex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// Accepts a base that is https with a non-empty host, a path under the emblem prefix and a closing
// slash. The slash is needed because file names such as em24.png are appended to the base
// directly.
bool core_address_ok(std::string_view base, std::string_view rev) {
  if (!base.starts_with("https://")) return false;
  const std::string_view rest = base.substr(8);
  const auto slash = rest.find('/');
  if (slash == std::string_view::npos || slash == 0) return false;
  const std::string_view path = rest.substr(slash + 1);
  if (!path.starts_with("api/v1/emblems/") || !path.ends_with("/")) return false;
  // A query or fragment would swallow the appended file name, and ".." could lead out of the
  // emblem path.
  if (path.find("..") != std::string_view::npos || path.find('?') != std::string_view::npos ||
      path.find('#') != std::string_view::npos)
    return false;
  // The revision must be a whole path segment: with rev abc123 a base holding /abc123/ passes, one
  // holding /abc1234/ does not.
  if (rev.size() < 6 || !std::all_of(rev.begin(), rev.end(), is_hex)) return false;
  return base.find(fmt::format("/{}/", rev)) != std::string_view::npos;
}

// Sizes outside 8 to 96 are dropped before the narrowing cast, so the cast loses nothing. The rest
// is sorted because unique removes only neighbouring duplicates: 96, 24, 24, 4 becomes 24, 96.
std::vector<std::uint32_t> filter_sizes(const std::vector<std::uint64_t>& sizes) {
  std::vector<std::uint32_t> kept;
  for (auto s : sizes)
    if (s >= 8 && s <= 96) kept.push_back(static_cast<std::uint32_t>(s));
  std::sort(kept.begin(), kept.end());
  kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
  // After the sort this keeps the ten smallest sizes. A needed size cut off here is caught by
  // sizes_cover.
  if (kept.size() > 10) kept.resize(10);
  return kept;
}

bool sizes_cover(const std::vector<std::uint32_t>& kept) {
  return std::all_of(SHEET_SIZES.begin(), SHEET_SIZES.end(), [&](int s) {
    return std::find(kept.begin(), kept.end(), static_cast<std::uint32_t>(s)) != kept.end();
  });
}

// Keeps the count and order of the delays: 0 becomes 20, 500 stays, and 60000 becomes 30000.
std::vector<std::uint64_t> clamp_delays(const std::vector<std::uint64_t>& delays) {
  std::vector<std::uint64_t> out;
  for (auto d : delays) out.push_back(std::clamp<std::uint64_t>(d, 20, 30'000));
  return out;
}

}  // namespace

// Validates everything it can from the arguments first, then fetches under the lock. The first
// failing size ends the load with its error; sheets stored before it are left in the folder.
Result<json> emblem_sheets_load(const EmblemEnv& env, const CoreSheetsArgs& a) {
  if (!core_address_ok(a.base, a.rev)) return std::unexpected(std::string("not the core's emblem address"));
  // The grid may have spare cells but not too few: 5x2 takes 10 frames, not 11. The product is
  // taken in 128 bits so that large counts cannot wrap. A single frame needs no matching delay
  // list.
  if (a.frames < 1 || a.frames > 240 || static_cast<unsigned __int128>(a.cols) * a.rows < a.frames ||
      (a.frames != 1 && a.delays.size() != a.frames))
    return std::unexpected(fmt::format("a sheet of {} frames in {}x{}?", a.frames, a.cols, a.rows));
  const auto kept = filter_sizes(a.sizes);
  if (!sizes_cover(kept))
    return std::unexpected(fmt::format("the core gives sizes [{}], the window needs [{}]", fmt::join(kept, ", "),
                                       fmt::join(SHEET_SIZES, ", ")));
  // Every kept size's sheet in 64-bit and under the pixel cap, before the lock is waited for and
  // before anything is fetched or stored.
  std::vector<PictureSize> sheet_sizes;
  for (std::uint32_t s : kept) {
    auto size = sheet_pixel_size(a.cols, a.rows, s);
    if (!size) return std::unexpected(size.error());
    sheet_sizes.push_back(*size);
  }

  // Held until the return, downloads included. Reading the record after taking the lock lets a
  // caller that waited use the sheets another one has just stored.
  std::lock_guard hold(*env.lock);
  const auto folder = emblem_dir(env.data_dir, a.base);
  // The stored record is reused only when it names this exact base and the sheets of all kept
  // sizes are present; otherwise every size is fetched again.
  if (auto meta = read_meta(folder); meta && meta->is_object()) {
    auto url = meta->find("url");
    if (url != meta->end() && url->is_string() && *url == a.base && sheets_present(folder, kept))
      return emblem_info(*meta);
  }
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return std::unexpected(ec.message());
  const auto started = std::chrono::steady_clock::now();

  for (std::size_t i = 0; i < kept.size(); ++i) {
    const std::uint32_t s = kept[i];
    const std::string url = fmt::format("{}em{}.png", a.base, s);
    const PictureSize* expected = &sheet_sizes[i];
    auto got = emblem_download(url);
    if (!got) {
      if (env.log) env.log(fmt::format("emblem {}: {}", log_clean(url), log_clean(got.error())));
      return std::unexpected(got.error());
    }
    std::string bytes;
    // An answer of another kind leaves bytes empty, so the check below is given an empty span.
    if (auto* fetched = std::get_if<EmblemFetched>(&*got)) bytes = std::move(fetched->bytes);
    // This is a view into bytes, which must stay unchanged until sheet_store has returned.
    const std::span<const std::uint8_t> png(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    auto size = sheet_png_check(png, *expected);
    if (!size) return std::unexpected(fmt::format("emblem {}: not a PNG ({})", url, size.error()));
    if (size->width != expected->width || size->height != expected->height) {
      if (env.log)
        env.log(fmt::format("emblem {}: {}x{}, not {}x{}", log_clean(url), size->width, size->height,
                            expected->width, expected->height));
      return std::unexpected(fmt::format("the sheet of {} is {}x{}", s, size->width, size->height));
    }
    if (Status stored = sheet_store(folder, fmt::format("em{}.png", s), png); !stored)
      return std::unexpected(stored.error());
  }

  // A single frame is recorded with the one delay 0, whatever delays were passed in.
  const std::vector<std::uint64_t> delays = a.frames == 1 ? std::vector<std::uint64_t>{0} : clamp_delays(a.delays);
  json meta = {
      {"url", a.base},  {"key", emblem_key(a.base)}, {"rev", a.rev},   {"core", true},
      {"checked", unix_now()}, {"frames", a.frames}, {"cols", a.cols}, {"rows", a.rows},
      {"delays", delays}, {"sizes", kept},         {"color", nullptr},
  };
  // Written after the last sheet is stored, so a load that fails midway never records the new set
  // as complete.
  if (Status w = write_meta(folder, meta); !w) return std::unexpected(w.error());
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  if (env.log)
    env.log(fmt::format("emblem {}: the core's sheets, {} frame(s), {} sizes in {} ms", log_clean(a.base),
                        a.frames, kept.size(), ms.count()));
  return emblem_info(meta);
}

}  // namespace hv
