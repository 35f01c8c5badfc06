/*
 * Turns the bytes of a channel manifest into a Manifest, and refuses them unless their signature
 * and their shape are right. manifest_fetch downloads the manifest and its signature, checks the
 * signature over the raw bytes, and only then hands them to manifest_parse. Parsing has two
 * stages: DuplicateFinder watches the JSON parser's events and notes repeated members by path,
 * then Reader walks the finished document and consults those notes. The first failure ends the
 * work and travels up as text. manifest_cached and manifest_refresh put the result into the
 * caller's HeldManifest, one only when nothing is held, the other on every success.
 */
#include "channel/manifest.hpp"

#include <sodium.h>

#include <limits>
#include <set>

#include <fmt/format.h>

#include "common/hex.hpp"
#include "common/json.hpp"
#include "shell/log_text.hpp"

namespace hv {

namespace {

// ---- strict reading -------------------------------------------------------------------------

// Where a value sits: the member names from the top, "[]" for any array element.
using Path = std::vector<std::string>;
// The first member given twice in each object, by the object's path.
using Duplicates = std::map<Path, std::string>;

// Joins names with dots, while "[]" sticks to the name before it: {"launcher", "args", "[]"}
// becomes "launcher.args[]". An empty path gives empty text, which is why in() and expected()
// treat the top level separately.
std::string path_text(const Path& p) {
  std::string out;
  for (const auto& part : p) {
    if (part == "[]") {
      out += part;
      continue;
    }
    if (!out.empty()) out += '.';
    out += part;
  }
  return out;
}

Path child(const Path& p, std::string_view name) {
  Path c = p;
  c.emplace_back(name);
  return c;
}

// nlohmann keeps one of two equal members silently; this pass notes every object that has one.
// The reader looks at objects at most three levels down (java.files.<platform>), so only the
// first few levels are tracked: keeping a path and the keys for every level would make a deeply
// nested unknown member cost memory quadratic in its depth.
struct DuplicateFinder {
  // Counted in path parts, not in open brackets: the top frame has an empty path, so the deepest
  // tracked frame has a path of 8 parts.
  static constexpr std::size_t kTrackedDepth = 8;
  struct Frame {
    bool is_object = false;
    bool tracked = false;
    Path path;
    std::set<std::string> keys;
    std::string last_key;
  };
  std::vector<Frame> stack;
  Duplicates found;

  // Must run before the push, while the back of the stack is still the parent. The parent's
  // last_key is then the member whose value is opening, because the parser reports a key ahead of
  // its value. Below an untracked frame everything stays untracked, so deep levels cost one empty
  // frame each.
  Frame next_frame(bool is_object) const {
    if (stack.empty()) return Frame{is_object, true, {}, {}, {}};
    const Frame& top = stack.back();
    if (!top.tracked || top.path.size() >= kTrackedDepth) return Frame{is_object, false, {}, {}, {}};
    return Frame{is_object, true, child(top.path, top.is_object ? top.last_key : std::string("[]")), {}, {}};
  }

  // Always answers true, since false would make the parser drop the element from the document.
  // Start and end events pair up, so the stack mirrors the open brackets at every moment.
  bool operator()(int /*depth*/, json::parse_event_t event, json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start:
        stack.push_back(next_frame(true));
        break;
      case json::parse_event_t::array_start:
        stack.push_back(next_frame(false));
        break;
      case json::parse_event_t::key: {
        Frame& top = stack.back();
        if (!top.tracked) break;
        top.last_key = parsed.get<std::string>();
        // try_emplace keeps the first repeat found at a path. Elements of one array share the part
        // "[]", so they share one entry too. A repeat is only noted here; it becomes an error when
        // Reader::object is called for that path, so {"format":1,"x":{"a":1,"a":2}} still parses
        // as long as "x" is unknown.
        if (!top.keys.insert(top.last_key).second) found.try_emplace(top.path, top.last_key);
        break;
      }
      case json::parse_event_t::object_end:
      case json::parse_event_t::array_end:
        stack.pop_back();
        break;
      case json::parse_event_t::value:
        break;
    }
    return true;
  }
};

// Holds only a reference to the duplicates, so it must not outlive the finder that owns them. Each
// reader function takes a value with its path, and the path serves both the error text and the
// duplicate lookup.
class Reader {
 public:
  explicit Reader(const Duplicates& duplicates) : duplicates_(duplicates) {}

 private:
  const Duplicates& duplicates_;

  static std::string in(const Path& p) { return p.empty() ? std::string() : " in " + path_text(p); }
  static std::string expected(const Path& p, std::string_view what) {
    return p.empty() ? fmt::format("expected {}", what) : fmt::format("{}: expected {}", path_text(p), what);
  }

  // Every object that is read goes through here before its members are looked at. For
  // {"java":{"version":"1","version":"2"}} the answer is: duplicate member "version" in java.
  Status object(const json& v, const Path& p) const {
    if (!v.is_object()) return fail(expected(p, "an object"));
    if (auto it = duplicates_.find(p); it != duplicates_.end())
      return fail(fmt::format("duplicate member \"{}\"{}", it->second, in(p)));
    return {};
  }

  // A required member: missing is an error, null is a wrong type like any other.
  template <class F>
  auto required(const json& obj, const Path& p, const std::string& name, F read) const
      -> decltype(read(obj, p)) {
    auto it = obj.find(name);
    if (it == obj.end()) return fail(fmt::format("missing member \"{}\"{}", name, in(p)));
    return read(*it, child(p, name));
  }

  // An optional member: missing or null is absent.
  template <class F>
  auto optional(const json& obj, const Path& p, const std::string& name, F read) const
      -> Result<std::optional<typename decltype(read(obj, p))::value_type>> {
    // Absence and failure stay apart: a missing or null member is a success holding nullopt,
    // whereas a present member of the wrong type is an error, so a broken optional entry still
    // refuses the manifest.
    auto it = obj.find(name);
    if (it == obj.end() || it->is_null()) return std::nullopt;
    auto value = read(*it, child(p, name));
    if (!value) return fail(value.error());
    return std::optional(std::move(*value));
  }

  static auto string_of() {
    return [](const json& v, const Path& p) -> Result<std::string> {
      if (!v.is_string()) return fail(expected(p, "a string"));
      return v.get<std::string>();
    };
  }

  // nlohmann stores a non-negative integer literal as unsigned, a negative one as signed, and
  // anything with a fraction or exponent as a float. So 5.0 and 1e3 are refused, and so is an
  // integer too large for 64 bits, because it is stored as a float. For a 32-bit member,
  // 4294967296 passes the type test and fails against max.
  static Result<std::uint64_t> unsigned_value(const json& v, const Path& p, std::uint64_t max,
                                              std::string_view what) {
    std::uint64_t value = 0;
    if (v.is_number_unsigned()) {
      value = v.get<std::uint64_t>();
    } else if (v.is_number_integer() && v.get<std::int64_t>() == 0) {
      value = 0;  // "-0"
    } else {
      return fail(expected(p, what));
    }
    if (value > max) return fail(expected(p, what));
    return value;
  }

  static auto u32_of() {
    return [](const json& v, const Path& p) -> Result<std::uint32_t> {
      auto n = unsigned_value(v, p, std::numeric_limits<std::uint32_t>::max(), "an unsigned 32-bit integer");
      if (!n) return fail(n.error());
      return static_cast<std::uint32_t>(*n);
    };
  }

  static auto u64_of() {
    return [](const json& v, const Path& p) -> Result<std::uint64_t> {
      return unsigned_value(v, p, std::numeric_limits<std::uint64_t>::max(), "an unsigned 64-bit integer");
    };
  }

  static auto string_list_of() {
    return [](const json& v, const Path& p) -> Result<std::vector<std::string>> {
      if (!v.is_array()) return fail(expected(p, "a list of strings"));
      std::vector<std::string> out;
      for (const auto& item : v) {
        // The path names the list and not the position, for example "launcher.args[]: expected a
        // string".
        if (!item.is_string()) return fail(expected(child(p, "[]"), "a string"));
        out.push_back(item.get<std::string>());
      }
      return out;
    };
  }

  auto file_ref_of() const {
    return [this](const json& v, const Path& p) { return file_ref(v, p); };
  }

  // Only the types are checked. The digest stays text, so a malformed one does not refuse the
  // manifest but fails later in the download that decodes it.
  Result<FileRef> file_ref(const json& v, const Path& p) const {
    if (auto ok = object(v, p); !ok) return fail(ok.error());
    FileRef f;
    auto url = required(v, p, "url", string_of());
    if (!url) return fail(url.error());
    auto sha = required(v, p, "sha256", string_of());
    if (!sha) return fail(sha.error());
    auto size = required(v, p, "size", u64_of());
    if (!size) return fail(size.error());
    auto args = optional(v, p, "args", string_list_of());
    if (!args) return fail(args.error());
    f.url = std::move(*url);
    f.sha256 = std::move(*sha);
    f.size = *size;
    f.args = std::move(*args).value_or(std::vector<std::string>{});
    return f;
  }

  // Reads the entries of all platforms, not just the one this build uses, so a broken entry for
  // another platform refuses the whole manifest. An empty object is accepted and gives an empty
  // map, for which platform_file finds nothing.
  Result<PlatformFiles> files(const json& v, const Path& p) const {
    if (auto ok = object(v, p); !ok) return fail(ok.error());
    PlatformFiles out;
    for (const auto& [key, value] : v.items()) {
      auto f = file_ref(value, child(p, key));
      if (!f) return fail(f.error());
      out.emplace(key, std::move(*f));
    }
    return out;
  }

  auto files_of() const {
    return [this](const json& v, const Path& p) { return files(v, p); };
  }

  Result<ShellEntry> shell(const json& v, const Path& p) const {
    if (auto ok = object(v, p); !ok) return fail(ok.error());
    auto version = required(v, p, "version", string_of());
    if (!version) return fail(version.error());
    auto f = required(v, p, "files", files_of());
    if (!f) return fail(f.error());
    return ShellEntry{std::move(*version), std::move(*f)};
  }

  Result<JavaEntry> java(const json& v, const Path& p) const {
    if (auto ok = object(v, p); !ok) return fail(ok.error());
    auto version = required(v, p, "version", string_of());
    if (!version) return fail(version.error());
    auto min_major = required(v, p, "minMajor", u32_of());
    if (!min_major) return fail(min_major.error());
    auto f = required(v, p, "files", files_of());
    if (!f) return fail(f.error());
    return JavaEntry{std::move(*version), *min_major, std::move(*f)};
  }

  Result<FilesEntry> files_entry(const json& v, const Path& p) const {
    if (auto ok = object(v, p); !ok) return fail(ok.error());
    auto f = required(v, p, "files", files_of());
    if (!f) return fail(f.error());
    return FilesEntry{std::move(*f)};
  }

  Result<UiEntry> ui(const json& v, const Path& p) const {
    if (auto ok = object(v, p); !ok) return fail(ok.error());
    auto version = required(v, p, "version", string_of());
    if (!version) return fail(version.error());
    auto requires_shell = required(v, p, "requiresShell", string_of());
    if (!requires_shell) return fail(requires_shell.error());
    auto file = required(v, p, "file", file_ref_of());
    if (!file) return fail(file.error());
    return UiEntry{std::move(*version), std::move(*requires_shell), std::move(*file)};
  }

 // Defined last: the readers above deduce their return types, so they must precede their use.
 public:
  // Only "format" is required at the top level. Its value is judged by manifest_parse after
  // everything has been read, so a member of the wrong shape is reported ahead of an unsupported
  // format number.
  Result<Manifest> manifest(const json& doc) const {
    const Path top;
    if (auto ok = object(doc, top); !ok) return fail(ok.error());
    Manifest m;
    auto format = required(doc, top, "format", u32_of());
    if (!format) return fail(format.error());
    m.format = *format;
    auto shell_of = [this](const json& j, const Path& p) { return shell(j, p); };
    auto java_of = [this](const json& j, const Path& p) { return java(j, p); };
    auto files_entry_of = [this](const json& j, const Path& p) { return files_entry(j, p); };
    auto ui_of = [this](const json& j, const Path& p) { return ui(j, p); };
    // The braced list runs all the reads, left to right, before the loop looks at the first
    // result. When several members are wrong, the earliest in this list is reported: with both
    // "shell" and "ui" broken, the text is about "shell".
    for (Status s : {take(m.shell, doc, top, "shell", shell_of), take(m.java, doc, top, "java", java_of),
                     take(m.webview2, doc, top, "webview2", files_entry_of),
                     take(m.launcher, doc, top, "launcher", file_ref_of()),
                     take(m.launcher_url, doc, top, "launcherUrl", string_of()),
                     take(m.ui, doc, top, "ui", ui_of), take(m.issued, doc, top, "issued", string_of())}) {
      if (!s) return fail(s.error());
    }
    return m;
  }

 private:
  // Reads an optional member into `out`.
  template <class T, class F>
  Status take(std::optional<T>& out, const json& obj, const Path& p, const std::string& name, F read) const {
    // On failure `out` keeps its former value; an absent or null member sets it to nullopt.
    auto value = optional(obj, p, name, read);
    if (!value) return fail(value.error());
    out = std::move(*value);
    return {};
  }
};

// nlohmann's texts start with "[json.exception.parse_error.101] "; the rest reads well alone.
std::string reader_text(const json::exception& e) {
  std::string_view text = e.what();
  if (text.starts_with("[json.exception.")) {
    std::size_t end = text.find("] ");
    if (end != std::string_view::npos) text.remove_prefix(end + 2);
  }
  // The view points into the exception's own text, so it is copied before the exception goes away.
  return std::string(text);
}

}  // namespace

// The pointer leads into the caller's map and is valid only as long as that map and its entry are.
const FileRef* platform_file(const PlatformFiles& files) {
  auto it = files.find(std::string(kPlatformKey));
  return it == files.end() ? nullptr : &it->second;
}

Result<Manifest> manifest_parse(std::string_view bytes) {
  DuplicateFinder finder;
  json doc;
  try {
    // The parser takes its callback as a std::function, which would store a copy of the finder.
    // std::ref makes it work on this one, without which finder.found would stay empty.
    doc = json::parse(bytes.begin(), bytes.end(), std::ref(finder));
  } catch (const json::exception& e) {
    return fail(fmt::format("manifest: {}", reader_text(e)));
  }
  auto m = Reader(finder.found).manifest(doc);
  if (!m) return fail(fmt::format("manifest: {}", m.error()));
  if (m->format != 1) return fail(fmt::format("manifest format {} is not supported", m->format));
  return m;
}

Status manifest_signature_check(std::string_view manifest_bytes, std::string_view signature_text,
                                std::string_view key_hex) {
  // Runs once per process, on the first call, and later calls reuse the answer. sodium_init gives
  // 0 the first time, 1 when the library is already set up and -1 on failure, hence the test for
  // >= 0.
  static const bool sodium_ready = sodium_init() >= 0;
  if (!sodium_ready) return fail(std::string(kSignatureInvalid));
  auto signature = hex_decode(signature_text);
  auto key = hex_decode(key_hex);
  // The verify call takes bare pointers and reads fixed lengths, 64 bytes of signature and 32 of
  // key, so both sizes must be proved before it. In hexadecimal that is 128 and 64 digits.
  if (!signature || !key || signature->size() != crypto_sign_BYTES || key->size() != crypto_sign_PUBLICKEYBYTES)
    return fail(std::string(kSignatureInvalid));
  // libsodium refuses non-canonical S, small-order R and A, and keys that are not curve points.
  if (crypto_sign_verify_detached(signature->data(), reinterpret_cast<const unsigned char*>(manifest_bytes.data()),
                                  manifest_bytes.size(), key->data()) != 0)
    return fail(std::string(kSignatureInvalid));
  return {};
}

HttpOptions channel_agent() {
  HttpOptions o;
  o.connect_timeout = std::chrono::seconds(8);
  o.read_timeout = std::chrono::seconds(60);
  // fetch_to_part uses these settings too, and an overall limit would cut off a long download that
  // is still making progress. A stalled one ends through the read timeout.
  o.total_timeout.reset();
  o.max_redirects = 5;
  o.proxy_from_env = false;
  return o;
}

Result<std::string> http_get_limited(const std::string& url, std::uint64_t limit) {
  HttpOptions o = channel_agent();
  // Changes this call's own copy of the options, so the limit does not reach the file downloads.
  o.max_body = limit;
  auto r = http_get(url, o);
  if (!r) {
    if (r.error().kind == HttpFailKind::too_large) return fail(fmt::format("{}: too large", url));
    return fail(fmt::format("{}: {}", url, r.error().text));
  }
  return std::move(r->body);
}

Result<Manifest> manifest_fetch(const std::string& url, std::string_view key_hex) {
  auto body = http_get_limited(url, kManifestMaxBytes);
  if (!body) return fail(body.error());
  auto signature = http_get_limited(url + ".sig", kSignatureMaxBytes);
  if (!signature) return fail(signature.error());
  // Has to come before parsing, so that bytes without a valid signature never reach the JSON
  // parser. The check needs the body exactly as received; even a change of white space would break
  // it.
  if (auto ok = manifest_signature_check(*body, *signature, key_hex); !ok) return fail(ok.error());
  auto m = manifest_parse(*body);
  if (!m) return m;
  // manifest_parse cannot know the address. channel_download resolves relative file addresses
  // against this field, so it must be set before the manifest is handed out.
  m->url = url;
  return m;
}

// Nothing is stored on failure, so the next call fetches again. The look and the store are
// separate steps with the download between them: two callers that both find nothing held will both
// fetch, and the later one's copy stays.
Result<Manifest> manifest_cached(HeldManifest& held, const ChannelAccess& access) {
  if (auto copy = held.get()) return std::move(*copy);
  auto fresh = manifest_fetch(access.url, access.key_hex);
  if (!fresh) {
    // Only the log line gets the cleaned texts; the caller receives the error unchanged. The log
    // function may be empty, and calling an empty std::function throws, hence the test before each
    // use.
    if (access.log) access.log(fmt::format("channel {}: {}", log_clean(access.url), log_clean(fresh.error())));
    return fresh;
  }
  if (access.log)
    access.log(fmt::format("channel: shell {}, Java {}", fresh->shell ? fresh->shell->version : "-",
                           fresh->java ? fresh->java->version : "-"));
  held.set(*fresh);
  return fresh;
}

// The download finishes before the held copy is locked, so other users of it do not wait for the
// network. When it fails, the held manifest stays as it was.
Result<Manifest> manifest_refresh(HeldManifest& held, const ChannelAccess& access) {
  auto fresh = manifest_fetch(access.url, access.key_hex);
  if (!fresh) return fresh;
  held.with([&](std::optional<Manifest>& current) {
    // Logged under the manifest lock, so two refreshes cannot report out of order.
    if ((!current || current->issued != fresh->issued) && access.log)
      access.log(fmt::format("channel republished ({})", fresh->issued.value_or("-")));
    // Replaces the copy even when `issued` is equal and nothing was logged. Two manifests that
    // both lack `issued` count as equal.
    current = *fresh;
  });
  return fresh;
}

}  // namespace hv
