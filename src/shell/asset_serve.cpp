/*
 * Turns a request path into a response by probing an AssetSource with a short list of keys and
 * taking the first one that yields bytes. The path is percent-decoded and repaired to valid UTF-8
 * first. From then on the key that matched, not the request, decides the content type and the
 * script hashes. Only HTML answers carry the security policy. The helpers keep no state;
 * TableSource refers to its table without owning it, so the table must outlive it.
 */
#include "shell/asset_serve.hpp"

#include <algorithm>
#include <array>
#include <cctype>

namespace hv {

AssetSource::~AssetSource() = default;

// Both a missing key and a failed decompression end as nullopt. The error text of asset_bytes is
// dropped here, so a caller cannot tell the two cases apart.
std::optional<std::string> TableSource::bytes(std::string_view key) {
  const AssetEntry* entry = asset_find(table_, key);
  if (!entry) return std::nullopt;
  auto data = asset_bytes(*entry);
  if (!data) return std::nullopt;
  return std::move(*data);
}

std::string TableSource::script_hashes(std::string_view key) { return script_src_hashes(table_, key); }

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Returns -1 for a character that is no hex digit, which percent_decode uses as its validity test
// before it combines two digits.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%XX" becomes its byte; a "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    // The bound keeps both digit reads inside the input, so a trailing "%4" is copied as it
    // stands. "%2F" gives 2 * 16 + 15 = 47, a "/". Decoded output is not scanned again: "%2541"
    // becomes "%41", not "A".
    if (in[i] == '%' && i + 2 < in.size() && hex_value(in[i + 1]) >= 0 && hex_value(in[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(in[i + 1]) * 16 + hex_value(in[i + 2]));
      i += 2;
    } else {
      out += in[i];
    }
  }
  return out;
}

// Valid UTF-8 is copied; each maximal invalid subpart becomes one U+FFFD.
std::string utf8_lossy(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  std::size_t i = 0;
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(in[k]); };
  while (i < in.size()) {
    unsigned char b = byte(i);
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    int need;
    // The default range fits most lead bytes. Four of them narrow it below, because some second
    // bytes would form a sequence that UTF-8 forbids.
    unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
      need = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need = 2;
      // After E0 a second byte below A0 would encode a value that fits in two bytes (an overlong
      // form); after ED one above 9F would encode a surrogate.
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      need = 3;
      // After F0 a second byte below 90 would be overlong; after F4 one above 8F would pass
      // U+10FFFF.
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    } else {
      // Stray continuation bytes, C0, C1 and F5 to FF can never start a sequence, so each is
      // replaced on its own.
      out += kReplacement;
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    int got = 0;
    while (got < need && j < in.size()) {
      unsigned char c = byte(j);
      bool ok = got == 0 ? (c >= lo && c <= hi) : (c >= 0x80 && c <= 0xBF);
      if (!ok) break;
      ++j;
      ++got;
    }
    if (got == need)
      out.append(in.substr(i, j - i));
    else
      out += kReplacement;
    // The byte that broke a sequence is not consumed but examined again as a possible start. E2 82
    // 41 thus gives one U+FFFD followed by "A", and no valid character is swallowed.
    i = j;
  }
  return out;
}

// Changes case byte by byte. The lambda takes unsigned char because std::tolower is undefined for
// the negative values a plain char can hold.
std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

struct TypeByExtension {
  std::string_view ext;
  std::string_view type;
};

// Extensions are compared exactly with an already lowercased one, so entries must be lowercase and
// without the dot. The list is searched from the front and needs no order.
constexpr std::array kTypes{
    TypeByExtension{"html", "text/html"},      TypeByExtension{"htm", "text/html"},
    TypeByExtension{"js", "text/javascript"},  TypeByExtension{"mjs", "text/javascript"},
    TypeByExtension{"cjs", "text/javascript"}, TypeByExtension{"css", "text/css"},
    TypeByExtension{"json", "application/json"}, TypeByExtension{"map", "application/json"},
    TypeByExtension{"webmanifest", "application/manifest+json"},
    TypeByExtension{"png", "image/png"},       TypeByExtension{"jpg", "image/jpeg"},
    TypeByExtension{"jpeg", "image/jpeg"},     TypeByExtension{"gif", "image/gif"},
    TypeByExtension{"webp", "image/webp"},     TypeByExtension{"avif", "image/avif"},
    TypeByExtension{"bmp", "image/bmp"},       TypeByExtension{"svg", "image/svg+xml"},
    TypeByExtension{"ico", "image/x-icon"},    TypeByExtension{"woff2", "font/woff2"},
    TypeByExtension{"woff", "font/woff"},      TypeByExtension{"ttf", "font/ttf"},
    TypeByExtension{"otf", "font/otf"},        TypeByExtension{"txt", "text/plain"},
    TypeByExtension{"wasm", "application/wasm"}, TypeByExtension{"xml", "application/xml"},
    TypeByExtension{"mp3", "audio/mpeg"},      TypeByExtension{"ogg", "audio/ogg"},
    TypeByExtension{"wav", "audio/wav"},       TypeByExtension{"mp4", "video/mp4"},
    TypeByExtension{"webm", "video/webm"},
};

std::string_view sniff(std::string_view bytes) {
  if (bytes.starts_with("\x89PNG\r\n\x1a\n")) return "image/png";
  if (bytes.starts_with("\xFF\xD8\xFF")) return "image/jpeg";
  if (bytes.starts_with("GIF87a") || bytes.starts_with("GIF89a")) return "image/gif";
  // The length test comes first because substr throws when its start lies past the end. Bytes 4 to
  // 7 hold the RIFF size and are skipped.
  if (bytes.size() >= 12 && bytes.starts_with("RIFF") && bytes.substr(8, 4) == "WEBP") return "image/webp";
  if (bytes.starts_with("wOF2")) return "font/woff2";
  std::string_view text = bytes;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  while (!text.empty() && (text[0] == ' ' || text[0] == '\t' || text[0] == '\n' || text[0] == '\r' ||
                           text[0] == '\f'))
    text.remove_prefix(1);
  // 14 is the length of "<!doctype html", the longest prefix compared, so only that much text is
  // copied and lowercased.
  std::string head = lower(text.substr(0, 14));
  if (head.starts_with("<!doctype html") || head.starts_with("<html")) return "text/html";
  return "application/octet-stream";
}

}  // namespace

std::string asset_content_type(std::string_view name, std::string_view bytes) {
  // Only the last path segment is searched for a dot, so a folder such as "/v1.2/readme" lends no
  // extension to its file. An extension that is not in the table falls through to sniffing as
  // well.
  const auto slash = name.rfind('/');
  const std::string_view base = slash == std::string_view::npos ? name : name.substr(slash + 1);
  const auto dot = base.rfind('.');
  if (dot != std::string_view::npos) {
    std::string ext = lower(base.substr(dot + 1));
    for (const auto& t : kTypes)
      if (t.ext == ext) return std::string(t.type);
  }
  return std::string(sniff(bytes));
}

std::string csp_with_hashes(std::string_view policy, std::string_view hashes) {
  std::string out(policy);
  if (hashes.empty()) return out;
  // The directive's end: the ";" that follows "script-src", or the end of the policy.
  std::size_t at = 0;
  for (;;) {
    at = out.find("script-src", at);
    if (at == std::string::npos) return out + "; script-src " + std::string(hashes);
    // A match counts only at the start of a name; one inside a longer word is stepped over by the
    // 10 characters of "script-src". A policy without the directive gets a new one at its end.
    if (at == 0 || out[at - 1] == ' ' || out[at - 1] == ';') break;
    at += 10;
  }
  std::size_t end = out.find(';', at);
  if (end == std::string::npos) end = out.size();
  out.insert(end, " " + std::string(hashes));
  return out;
}

AssetResponse asset_serve(AssetSource& source, std::string_view request_path) {
  std::string_view raw = request_path;
  // One trailing slash goes before decoding, so "/about/" asks for the same keys as "/about", and
  // "/" becomes empty and means the index page.
  if (raw.ends_with('/')) raw.remove_suffix(1);
  std::string path = utf8_lossy(percent_decode(raw));
  if (path.empty())
    path = "index.html";
  else if (path.starts_with('/'))
    path.erase(0, 1);

  // For "/about" the keys are "/about", "/about.html", "/about/index.html" and "/index.html". The
  // last one makes an unknown path answer 200 with the index page instead of an error.
  const std::string candidates[] = {"/" + path, "/" + path + ".html", "/" + path + "/index.html",
                                    "/index.html"};
  for (const auto& key : candidates) {
    auto bytes = source.bytes(key);
    if (!bytes) continue;
    // Braced initializers are evaluated left to right, so the type is sniffed from the bytes
    // before they are moved into the response.
    AssetResponse r{200, asset_content_type(key, *bytes), std::move(*bytes), {}};
    if (r.content_type == "text/html")
      r.headers.emplace_back("Content-Security-Policy",
                             csp_with_hashes(kContentSecurityPolicy, source.script_hashes(key)));
    r.headers.emplace_back("Cache-Control", "no-cache");
    return r;
  }
  // Reached only when the source cannot deliver even "/index.html".
  return AssetResponse{404, "text/plain", "", {{"Cache-Control", "no-cache"}}};
}

}  // namespace hv
