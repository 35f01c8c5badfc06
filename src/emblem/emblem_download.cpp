/*
 * Makes one guarded GET and sorts the answer into "unchanged" or "fetched" with the validators to
 * remember. The limits on time, size, redirects and addresses are set as options, so the HTTP
 * client applies them while the transfer runs.
 */
#include "emblem/emblem_download.hpp"

#include "common/http.hpp"

namespace hv {

namespace {

constexpr std::string_view kHttpsOnly = "only https links are taken";
constexpr std::string_view kTooBig = "the file is bigger than 3 MB";

bool is_https(std::string_view url) { return url.starts_with("https://"); }

}  // namespace

Result<EmblemFetch> emblem_download(const std::string& url, const std::optional<std::string>& etag,
                                    const std::optional<std::string>& modified, const EmblemLimits& limits) {
  if (!is_https(url)) return std::unexpected(std::string(kHttpsOnly));

  HttpOptions options;
  options.connect_timeout = std::chrono::seconds(8);
  options.read_timeout = std::chrono::seconds(30);
  options.total_timeout = limits.base;
  options.total_timeout_bytes_per_second = limits.bytes_per_second;
  options.total_timeout_cap = limits.cap;
  options.max_redirects = 5;
  options.max_body = kEmblemBytesMax;
  options.user_agent = "HALVOREN launcher";
  options.proxy_from_env = false;
  options.public_only = true;
  // The first address passed above; a redirect must stay on https as well.
  options.approve = [](const std::string& target) -> Status {
    if (!is_https(target)) return std::unexpected(std::string(kHttpsOnly));
    return {};
  };
  if (etag) options.headers.push_back("If-None-Match: " + *etag);
  if (modified) options.headers.push_back("If-Modified-Since: " + *modified);

  auto got = http_get(url, options);
  if (!got) {
    // This failure gets a text of its own that matches the limit set above; the others keep the
    // client's text.
    if (got.error().kind == HttpFailKind::too_large) return std::unexpected(std::string(kTooBig));
    return std::unexpected(std::move(got.error().text));
  }
  auto etag_got = got->head.header("etag");
  auto modified_got = got->head.header("last-modified");
  // A 304 has no picture, but the validators it sends are passed on.
  if (got->head.status == 304) return EmblemFetch(EmblemUnchanged{std::move(etag_got), std::move(modified_got)});
  return EmblemFetch(EmblemFetched{std::move(got->body), std::move(etag_got), std::move(modified_got)});
}

}  // namespace hv
