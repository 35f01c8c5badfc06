/*
 * Looks up one request path in the fault file and turns its JSON entry into a checked Fault. The
 * lookup reads and parses the file on every call and keeps nothing between calls; two constant
 * tables say which kinds exist and which members each one takes. No file, no entry or a null entry
 * gives an empty lookup, while malformed content gives an error text that gains the file and path
 * on its way out.
 */
#include "faults.hpp"

#include <map>
#include <set>

#include <fmt/format.h>

#include "common/json.hpp"

namespace hvchan {

namespace {

using hv::json;

const std::map<std::string, FaultKind> kKinds = {
    {"extra", FaultKind::extra},   {"flip", FaultKind::flip},         {"short", FaultKind::short_body},
    {"slow", FaultKind::slow},     {"redirect", FaultKind::redirect}, {"status", FaultKind::status},
    {"oversize", FaultKind::oversize},
};

// Every kind in kKinds needs a row here, because read_entry fetches it with at(), which throws for
// a missing key. "fault" and "times" are not listed since they are accepted for all kinds.
const std::map<FaultKind, std::set<std::string>> kMembers = {
    {FaultKind::extra, {"bytes"}},
    {FaultKind::flip, {"offset"}},
    {FaultKind::short_body, {"send"}},
    {FaultKind::slow, {"chunk", "delay_ms"}},
    {FaultKind::redirect, {"count", "mode", "target", "status"}},
    {FaultKind::status, {"code"}},
    {FaultKind::oversize, {"size"}},
};

// The caller must know that the member exists, as at() throws otherwise. Values such as -1, 2.5 or
// "3" are not unsigned numbers and give the error.
Result<std::uint64_t> number(const json& entry, const std::string& name, std::uint64_t min) {
  const json& v = entry.at(name);
  if (!v.is_number_unsigned() || v.get<std::uint64_t>() < min)
    return fail(fmt::format("\"{}\" must be a whole number of at least {}", name, min));
  return v.get<std::uint64_t>();
}

Result<Fault> read_entry(const json& entry) {
  if (!entry.is_object() || !entry.contains("fault") || !entry["fault"].is_string())
    return fail("a fault entry is an object with a \"fault\" text");
  auto kind = kKinds.find(entry["fault"].get<std::string>());
  if (kind == kKinds.end()) return fail(fmt::format("unknown fault \"{}\"", entry["fault"].get<std::string>()));
  Fault f;
  f.kind = kind->second;
  const auto& allowed = kMembers.at(f.kind);
  for (const auto& [name, value] : entry.items()) {
    if (name != "fault" && name != "times" && !allowed.contains(name))
      return fail(fmt::format("fault \"{}\" has no member \"{}\"", kind->first, name));
  }
  // Reads an optional whole-number member into `out`.
  auto take = [&](const std::string& name, std::uint64_t min, auto& out) -> Status {
    if (!entry.contains(name)) return {};
    auto n = number(entry, name, min);
    if (!n) return fail(n.error());
    out = static_cast<std::remove_reference_t<decltype(out)>>(*n);
    return {};
  };
  std::uint64_t send = 0, size = 0, times = 0, redirect_status = 302, code = 404;
  // Members foreign to the kind were refused above, so every take can run for every kind: absent
  // members leave their defaults alone. The chain stops at the first failure and keeps its
  // message.
  Status ok = take("times", 0, times);
  if (ok) ok = take("bytes", 1, f.bytes);
  if (ok) ok = take("offset", 0, f.offset);
  if (ok) ok = take("send", 0, send);
  if (ok) ok = take("chunk", 1, f.chunk);
  if (ok) ok = take("delay_ms", 0, f.delay_ms);
  if (ok) ok = take("count", 1, f.count);
  if (ok) ok = take("status", 300, redirect_status);
  if (ok) ok = take("code", 100, code);
  if (ok) ok = take("size", 0, size);
  if (!ok) return fail(ok.error());
  // These three go through locals so that an explicit 0 stays distinct from an absent member:
  // "send": 0 stores 0, no "send" leaves the optional empty.
  if (entry.contains("times")) f.times = times;
  if (entry.contains("send")) f.send = send;
  if (entry.contains("size")) f.size = size;
  // take has checked the lower bounds (300 and 100), so only the upper ones remain. The defaults
  // 302 and 404 pass, and both values then fit an int.
  if (redirect_status > 399 || code > 599) return fail("a status must be below 400 (redirect) or 600");
  f.redirect_status = static_cast<int>(redirect_status);
  f.code = static_cast<int>(code);
  if (entry.contains("mode")) {
    const json& m = entry["mode"];
    if (m != "relative" && m != "absolute") return fail("\"mode\" is \"relative\" or \"absolute\"");
    f.absolute = m == "absolute";
  }
  if (entry.contains("target")) {
    if (!entry["target"].is_string()) return fail("\"target\" must be a text");
    f.target = entry["target"].get<std::string>();
  }
  return f;
}

}  // namespace

std::uint64_t size_limit_for(const std::string& path) {
  return path.ends_with(".sig") ? 1'024 : 1'048'576;
}

Result<FaultLookup> fault_for(const std::optional<fs::path>& fault_file, const std::string& path) {
  if (!fault_file) return FaultLookup{};
  std::error_code ec;
  if (!fs::exists(*fault_file, ec)) return FaultLookup{};
  auto text = read_whole(*fault_file);
  if (!text) return fail(text.error());
  json all = json::parse(*text, nullptr, false);
  // With exceptions turned off, a syntax error shows up as a discarded value instead of a throw.
  if (all.is_discarded() || !all.is_object())
    return fail(fmt::format("{}: not a JSON object", fault_file->string()));
  auto it = all.find(path);
  if (it == all.end() || it->is_null()) return FaultLookup{};
  auto f = read_entry(*it);
  if (!f) return fail(fmt::format("{}: {}: {}", fault_file->string(), path, f.error()));
  return FaultLookup{std::move(*f), it->dump()};
}

}  // namespace hvchan
