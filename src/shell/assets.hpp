#pragma once
// The embedded asset table: every file of the page's build output, compressed with brotli and
// compiled into the executable. Lookups allocate nothing; bytes are decompressed per request.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace hv {

struct AssetEntry {
  std::string_view key;         // "/index.html", "/assets/index-abc.js", ...
  const unsigned char* data;    // one brotli stream
  std::size_t size;             // compressed size
  std::size_t original_size;    // size once decompressed
};

struct HtmlScriptHashes {
  std::string_view key;                      // an HTML page's key
  std::span<const std::string_view> hashes;  // its inline scripts' "'sha256-...'" texts
};

struct AssetTable {
  std::span<const AssetEntry> entries;              // sorted by key (byte order)
  std::span<const std::string_view> script_hashes;  // one "'sha256-<base64>'" per .js file
  std::span<const HtmlScriptHashes> html_hashes;    // sorted by key
};

// Defined by the generated table linked into each executable.
const AssetTable& embedded_assets();

// The entry stored under the key, or nullptr. Never allocates.
const AssetEntry* asset_find(const AssetTable& table, std::string_view key);

// The decompressed bytes of one entry.
Result<std::string> asset_bytes(const AssetEntry& entry);

// The hashes that an HTML page adds to the policy's script-src: the global list followed by
// the page's own list. Empty for a key that is not an HTML page of the table.
std::string script_src_hashes(const AssetTable& table, std::string_view key);

}  // namespace hv
