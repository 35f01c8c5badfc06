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
// The whole transfer, redirects included, however slowly the host keeps sending.
inline constexpr std::chrono::seconds kEmblemDeadline{60};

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
Result<EmblemFetch> emblem_download(const std::string& url, const std::optional<std::string>& etag = std::nullopt,
                                    const std::optional<std::string>& modified = std::nullopt);

}  // namespace hv
