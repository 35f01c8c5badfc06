#pragma once
// The channel manifest: its records, the strict reader, the Ed25519 check over the exact bytes
// received, the fetch, and the copy the shell keeps.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/http.hpp"
#include "common/locked.hpp"
#include "common/result.hpp"

namespace hv {

// The one key every `files` object is looked up with: os name, "-", processor name.
inline constexpr std::string_view kPlatformKey = "linux-x86_64";

inline constexpr std::uint64_t kManifestMaxBytes = 1'048'576;
inline constexpr std::uint64_t kSignatureMaxBytes = 1'024;

inline constexpr std::string_view kSignatureInvalid = "manifest signature is not valid";

struct FileRef {
  std::string url;     // absolute, or relative to the manifest's address
  std::string sha256;  // 64 hex digits as written; decoded where it is used
  std::uint64_t size = 0;
  std::vector<std::string> args;  // installer arguments; empty when absent
};

// Platform key -> file. Every value is a FileRef; only kPlatformKey is ever looked up.
using PlatformFiles = std::map<std::string, FileRef>;

struct ShellEntry {
  std::string version;
  PlatformFiles files;
};

struct JavaEntry {
  std::string version;
  std::uint32_t min_major = 0;  // "minMajor"
  PlatformFiles files;          // gzip-compressed tar archives
};

struct FilesEntry {
  PlatformFiles files;
};

struct UiEntry {
  std::string version;
  std::string requires_shell;  // "requiresShell"
  FileRef file;                // gzip-compressed tar archive with the package in "ui"
};

struct Manifest {
  std::uint32_t format = 1;
  std::optional<ShellEntry> shell;
  std::optional<JavaEntry> java;
  std::optional<FilesEntry> webview2;
  std::optional<FileRef> launcher;
  std::optional<std::string> launcher_url;  // "launcherUrl"
  std::optional<UiEntry> ui;
  std::optional<std::string> issued;
  // The address it was fetched from, exactly as requested; file addresses resolve against it.
  std::string url;
};

// This platform's file of a `files` object, or none.
const FileRef* platform_file(const PlatformFiles& files);

// Reads the manifest bytes strictly: unknown members ignored, a member given twice, a missing
// required member or a wrong type refused with "manifest: {reader's text}"; a `format` other
// than 1 with "manifest format {n} is not supported". `url` is left empty.
Result<Manifest> manifest_parse(std::string_view bytes);

// Ed25519 in its strict form (small-order keys and R refused, canonical S) over the bytes exactly
// as received. `signature_text` is the ".sig" body: hexadecimal, white space around it allowed.
// `key_hex` is the public key as 64 hexadecimal digits. Any failure: kSignatureInvalid.
Status manifest_signature_check(std::string_view manifest_bytes, std::string_view signature_text,
                                std::string_view key_hex);

// The channel's HTTP settings: connect 8 s, 60 s per read, no overall limit, 5 redirects,
// http and https, no proxy.
HttpOptions channel_agent();

// One GET with channel_agent; "{url}: {client text}" on failure, "{url}: too large" beyond limit.
Result<std::string> http_get_limited(const std::string& url, std::uint64_t limit);

// Manifest at `url`, its signature at `url` + ".sig", verified with `key_hex`, then parsed.
Result<Manifest> manifest_fetch(const std::string& url, std::string_view key_hex);

// A line for the shell log (the same type as shell/log.hpp's; not included here, because the
// Shell holds a HeldManifest).
using LogFn = std::function<void(std::string_view)>;

// What the keeping functions need from the caller: the address (channel_url), the key
// (channel_key) and the shell log.
struct ChannelAccess {
  std::string url;
  std::string key_hex;
  LogFn log;
};

using HeldManifest = Locked<std::optional<Manifest>>;

// The held manifest, or a fresh one (logged, then held) when none is held. A copy either way.
Result<Manifest> manifest_cached(HeldManifest& held, const ChannelAccess& access);
// A fresh manifest that replaces the held one; a failure is answered without a log line.
Result<Manifest> manifest_refresh(HeldManifest& held, const ChannelAccess& access);

}  // namespace hv
