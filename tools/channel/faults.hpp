#pragma once
// The fault file of `hv-channel serve`: a JSON object that maps a request path ("/Launcher.jar")
// to a fault entry ({"fault": "short", "send": 1000}). The server reads it again for every
// request, so a test switches faults by replacing the file.
#include <cstdint>
#include <optional>
#include <string>

#include "tool.hpp"

namespace hvchan {

enum class FaultKind {
  extra,     // the file followed by `bytes` more bytes; Content-Length counts them
  flip,      // one byte (at `offset`) inverted; size unchanged
  short_body,  // Content-Length of the whole file, `send` bytes of it, then the connection ends
  slow,      // the body in pieces of `chunk` bytes with `delay_ms` between them
  redirect,  // `count` redirects, then the file (or, at the last one, `target`)
  status,    // an answer with status `code` and no file
  oversize,  // the file padded with spaces to `size` bytes (default: one byte over the limit)
};

struct Fault {
  FaultKind kind = FaultKind::status;
  std::optional<std::uint64_t> times;  // only the first `times` requests get the fault

  std::uint64_t bytes = 1;                  // extra
  std::uint64_t offset = 0;                 // flip
  std::optional<std::uint64_t> send;        // short: default half the file
  std::uint64_t chunk = 1024;               // slow
  std::uint64_t delay_ms = 100;             // slow
  std::uint64_t count = 1;                  // redirect
  bool absolute = false;                    // redirect: "mode" "absolute" or "relative"
  std::optional<std::string> target;        // redirect: Location of the last redirect, as given
  int redirect_status = 302;                // redirect: "status"
  int code = 404;                           // status
  std::optional<std::uint64_t> size;        // oversize: default by path
};

struct FaultLookup {
  std::optional<Fault> fault;
  std::string entry;  // the entry's JSON text; a changed entry starts `times` counting afresh
};

// The fault for a path. No file (or no fault file given) means no fault; a file that is not
// valid, or a entry with an unknown kind or member, is an error the server answers with 500.
Result<FaultLookup> fault_for(const std::optional<fs::path>& fault_file, const std::string& path);

// The limit of the channel format for a path: 1,024 bytes for a signature, 1 MiB otherwise.
std::uint64_t size_limit_for(const std::string& path);

}  // namespace hvchan
