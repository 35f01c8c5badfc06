/*
 * Answers the page's view of an emblem from the cache, the stored source or the site, in that
 * order, and later checks whether the site's picture has changed. Builds take no lock themselves,
 * so both jobs hold the environment's lock while building. Loading keeps it for the whole job,
 * while rechecking downloads first and locks afterwards, so it has to read the record again. The
 * lock pointer must be set; the log may be empty.
 */
#include "emblem/emblem_jobs.hpp"

#include <fmt/format.h>

#include <variant>

#include "common/file_read.hpp"
#include "emblem/emblem_download.hpp"
#include "emblem/sheet_build.hpp"
#include "shell/log_text.hpp"

namespace hv {

namespace {

// emblem_load wants a sheet for each of these, so they must be among the sizes that emblem_build
// writes; otherwise no record would be accepted and each load would build again.
constexpr std::uint32_t kBuiltSizes[] = {12, 16, 40, 48};

// Gives none for a missing key, null or a value that is no text. Callers make sure first that the
// record is an object.
std::optional<std::string> text_of(const json& meta, const char* key) {
  auto it = meta.find(key);
  if (it == meta.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

json opt_json(const std::optional<std::string>& s) { return s ? json(*s) : json(nullptr); }

void log_line(const EmblemEnv& env, const std::string& line) {
  if (env.log) env.log(line);
}

// Whether the record names only sheets that are in the folder.
bool record_backed(const std::filesystem::path& folder, const json& meta) {
  auto sizes = meta_sizes(meta);
  return sizes && sheets_present(folder, *sizes);
}

}  // namespace

Result<json> emblem_load(const EmblemEnv& env, const std::string& url) {
  // Held through the download too, so a second load of the same address waits and then finds the
  // finished record.
  std::lock_guard hold(*env.lock);
  const auto folder = emblem_dir(env.data_dir, url);
  if (auto meta = read_meta(folder)) {
    auto v = meta->is_object() ? meta->find("v") : meta->end();
    const bool v2 = meta->is_object() && v != meta->end() && v->is_number_integer() && *v == 2;
    if (v2 && sheets_present(folder, kBuiltSizes)) return emblem_info(*meta);
    // An outdated record or a missing sheet is repaired without the network. The old validators
    // are kept, since they still belong to these bytes. If this build fails, the job ends without
    // trying a download.
    if (auto source = file_read(folder / "source")) {
      std::optional<std::string> etag, modified;
      if (meta->is_object()) {
        etag = text_of(*meta, "etag");
        modified = text_of(*meta, "modified");
      }
      auto built = emblem_build(folder, url, *source, etag, modified, env.log);
      if (!built) return std::unexpected(built.error());
      return emblem_info(*built);
    }
  }
  // Sent without validators: there is no stored picture to fall back on, so the whole file is
  // needed.
  auto got = emblem_download(url);
  if (!got) {
    log_line(env, fmt::format("emblem {}: {}", log_clean(url), log_clean(got.error())));
    return std::unexpected(got.error());
  }
  // A 304 to a request without validators carries no picture; the build refuses it.
  std::string bytes;
  std::optional<std::string> etag, modified;
  if (auto* fetched = std::get_if<EmblemFetched>(&*got)) {
    bytes = std::move(fetched->bytes);
    etag = std::move(fetched->etag);
    modified = std::move(fetched->modified);
  } else {
    const auto& same = std::get<EmblemUnchanged>(*got);
    etag = same.etag;
    modified = same.modified;
  }
  auto built = emblem_build(folder, url, bytes, etag, modified, env.log);
  if (!built) return std::unexpected(built.error());
  return emblem_info(*built);
}

// Answers null when the page has nothing to replace: no usable record, a record rebuilt meanwhile,
// or an unchanged picture. A new view comes back only after a rebuild.
Result<json> emblem_recheck(const EmblemEnv& env, const std::string& url) {
  const auto folder = emblem_dir(env.data_dir, url);
  auto first = read_meta(folder);
  if (!first || !first->is_object()) return json(nullptr);
  const auto sent_rev = text_of(*first, "rev");
  auto got = emblem_download(url, text_of(*first, "etag"), text_of(*first, "modified"));
  if (!got) return std::unexpected(got.error());

  std::lock_guard hold(*env.lock);
  // The record may have been rebuilt while the request ran: refresh only the one whose
  // revision was asked about, and never one whose sheets are not all there.
  auto meta = read_meta(folder);
  if (!meta || !meta->is_object() || text_of(*meta, "rev") != sent_rev) return json(nullptr);

  if (const auto* same = std::get_if<EmblemUnchanged>(&*got)) {
    (void)same;
    // If a sheet is missing, the record keeps its old check time. The result of the write is
    // ignored, since a failure loses no more than that time.
    if (record_backed(folder, *meta)) {
      (*meta)["checked"] = unix_now();
      (void)write_meta(folder, *meta);
    }
    return json(nullptr);
  }
  auto& fetched = std::get<EmblemFetched>(*got);
  // A server may send the whole picture again although it is the same. The digest shows this and
  // saves a rebuild; just the validators and the check time are renewed.
  if (sent_rev && picture_rev(fetched.bytes) == *sent_rev) {
    if (record_backed(folder, *meta)) {
      (*meta)["checked"] = unix_now();
      (*meta)["etag"] = opt_json(fetched.etag);
      (*meta)["modified"] = opt_json(fetched.modified);
      (void)write_meta(folder, *meta);
    }
    return json(nullptr);
  }
  log_line(env, fmt::format("emblem {}: changed on the site", log_clean(url)));
  auto built = emblem_build(folder, url, fetched.bytes, fetched.etag, fetched.modified, env.log);
  if (!built) return std::unexpected(built.error());
  return emblem_info(*built);
}

}  // namespace hv
