#pragma once
// Fetching an emblem picture or a core sheet into memory: https only, at most 3 MiB, with the
// conditional requests that ask whether a cached picture changed.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "common/result.hpp"

namespace hv {

inline constexpr std::uint64_t kEmblemBytesMax = 3'145'728;
// How long one download may take, redirects included, however slowly the host keeps sending:
// `base` for any picture, plus one second per `bytes_per_second` of the announced (or received)
// length, never beyond `cap`. A 3 MiB picture thus has 252 s, enough at about 12.5 KB/s, while a
// sender slower than 16 KiB/s still runs out of time and none holds the emblem lock past 5 min.
struct EmblemLimits {
  std::chrono::milliseconds base{std::chrono::seconds(60)};
  std::uint64_t bytes_per_second = 16 * 1024;
  std::chrono::milliseconds cap{std::chrono::minutes(5)};
};

struct EmblemUnchanged {  // the server answered 304
  std::optional<std::string> etag;
  std::optional<std::string> modified;
};

struct EmblemFetched {
  std::string bytes;
  std::optional<std::string> etag;
  std::optional<std::string> modified;
};

using EmblemFetch = std::variant<EmblemUnchanged, EmblemFetched>;

// GET url (which must begin with "https://") with "If-None-Match" etag and "If-Modified-Since"
// modified when given. Redirects are followed only to https addresses, and only hosts that
// resolve to public addresses are contacted. Error texts: "only https links are taken",
// "HTTP <status>", "the file is bigger than 3 MB", or the client's own text.
// `limits` are the program's own; tests pass smaller ones.
Result<EmblemFetch> emblem_download(const std::string& url, const std::optional<std::string>& etag = std::nullopt,
                                    const std::optional<std::string>& modified = std::nullopt,
                                    const EmblemLimits& limits = {});

}  // namespace hv
