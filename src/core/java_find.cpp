/*
 * Picks a Java executable by reading folders and release text. java_find works on a snapshot of
 * the environment: it tries three single places and returns at once on a hit, and only then
 * collects candidates from folder walks and sorts them by major. java_home_check is the common
 * filter for homes whose version matters; an unreadable release file, a foreign architecture or an
 * unparsable version makes a home invalid. File system errors count as absence and are not
 * reported.
 */
#include "core/java_find.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

#include "common/text.hpp"

namespace hv {
namespace fs = std::filesystem;

namespace {

// The cap is counted per folder, files included, so a nested scan starts again at zero.
constexpr uint32_t kScanEntryCap = 200;
// With 3, homes are found at store/a, store/a/b and store/a/b/c, but no deeper.
constexpr uint32_t kStoreScanDepth = 3;

// A variable that is set but empty comes back as an empty string, not as none; callers that care
// must test for it.
std::optional<std::string> env_text(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr || !is_valid_utf8(v)) return std::nullopt;
  return std::string(v);
}

// Links are followed, so a bin/java that links to a real file counts, while a dangling link or an
// access error answers false.
bool is_existing_file(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

// The whole "release" file as UTF-8 text; anything that is not a readable regular file (a
// folder, a pipe, a dangling link) or not valid UTF-8 counts as absent.
std::optional<std::string> read_release(const fs::path& home) {
  const fs::path path = home / "release";
  if (!is_existing_file(path)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad() || !is_valid_utf8(text)) return std::nullopt;
  return text;
}

// Major of a JAVA_VERSION value: the digits before the first ".", "+" or "-".
std::optional<uint32_t> version_major(std::string_view version) {
  // "21.0.2" gives "21" and "1.8.0_392" gives "1". Without a separator find_first_of answers npos
  // and the whole text is kept, so plain "21" works too.
  const std::string_view head = version.substr(0, version.find_first_of(".+-"));
  if (head.empty()) return std::nullopt;
  uint32_t major = 0;
  const auto [end, ec] = std::from_chars(head.data(), head.data() + head.size(), major);
  // The digits must fill the whole head: "21x" stops early at the x, and a number beyond 32 bits
  // sets ec; both count as no version.
  if (ec != std::errc{} || end != head.data() + head.size()) return std::nullopt;
  return major;
}

// Calls fn for each readable entry of a folder in listing order until fn answers false. A folder
// that cannot be listed gives no entries; a listing error ends the walk.
template <class F>
void for_each_entry(const fs::path& folder, F&& fn) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return;
    if (!fn(*it)) return;
  }
}

}  // namespace

std::optional<std::string> release_value(std::string_view text, std::string_view key) {
  while (true) {
    const size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    // Only a line that ended in a newline loses its carriage return, which makes files with CRLF
    // endings read the same as LF ones.
    if (nl != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    if (line.starts_with(key)) {
      std::string_view value = trim(line.substr(key.size()));
      // JAVA_VERSION="21.0.2" yields 21.0.2. A value that is empty or made only of quotes gives an
      // empty string, which keeps "key present" apart from "key missing".
      const size_t first = value.find_first_not_of('"');
      if (first == std::string_view::npos) return std::string();
      value = value.substr(first, value.find_last_not_of('"') - first + 1);
      return std::string(value);
    }
    // The test comes after the match, so a last line without a newline is still examined.
    if (nl == std::string_view::npos) return std::nullopt;
    text.remove_prefix(nl + 1);
  }
}

fs::path java_exe_path(const fs::path& home) { return home / "bin" / "java"; }

std::vector<fs::path> java_vendor_dirs(const std::optional<fs::path>& user_home) {
  std::vector<fs::path> dirs{"/usr/lib/jvm", "/opt"};
  if (user_home) {
    dirs.push_back(*user_home / ".sdkman" / "candidates" / "java");
    dirs.push_back(*user_home / ".jdks");
  }
  return dirs;
}

JavaHomeCheck java_home_check(const fs::path& home, uint32_t required_major) {
  const std::optional<std::string> release = read_release(home);
  if (!release) return {};
  if (!is_existing_file(java_exe_path(home))) return {};
  // A release file without OS_ARCH is accepted; only a value that is present and foreign rules the
  // home out.
  if (const auto arch = release_value(*release, "OS_ARCH=")) {
    if (*arch != "amd64" && *arch != "x86_64" && *arch != "aarch64") return {};
  }
  const auto version = release_value(*release, "JAVA_VERSION=");
  if (!version) return {};
  const auto major = version_major(*version);
  if (!major) return {};
  // A home that is too old still reports its major: Java 17 with 21 required answers {false, 17}.
  return {*major >= required_major, *major};
}

// Tests each subfolder as a home and goes down only into those that are not valid, so a found
// runtime is not searched for further ones inside it. The falling depth also ends the recursion
// when a folder link points back to a parent.
void java_scan(const fs::path& folder, uint32_t depth, uint32_t required_major,
               std::vector<JavaCandidate>& candidates) {
  uint32_t seen = 0;
  for_each_entry(folder, [&](const fs::directory_entry& entry) {
    // The 201st entry ends this folder's walk; candidates already collected stay.
    if (seen++ >= kScanEntryCap) return false;
    std::error_code ec;
    if (!entry.is_directory(ec) || ec) return true;
    const JavaHomeCheck check = java_home_check(entry.path(), required_major);
    if (check.valid) {
      candidates.push_back({check.major, java_exe_path(entry.path())});
    } else if (depth > 1) {
      java_scan(entry.path(), depth - 1, required_major, candidates);
    }
    return true;
  });
}

std::optional<JavaFound> java_find(const JavaSearchEnv& env, uint32_t required_major) {
  // The variable may name the executable itself or a home holding bin/java. Neither form is
  // checked for its version, so an explicit choice overrides required_major. If neither file
  // exists, the search goes on.
  if (env.hv_java) {
    const fs::path given(*env.hv_java);
    if (is_existing_file(given)) return JavaFound{given, "HV_JAVA"};
    if (is_existing_file(java_exe_path(given))) return JavaFound{java_exe_path(given), "HV_JAVA"};
  }

  // Existence is enough here too: the runtime beside the executable is taken whatever its major.
  const fs::path beside = java_exe_path(env.exe_dir / "jre");
  if (is_existing_file(beside)) return JavaFound{beside, "jre next to the exe"};

  // This one is checked, because a runtime downloaded under a lower requirement may have become
  // too old; it is then passed over and the search continues.
  const fs::path downloaded = env.data_dir / "jre";
  if (const JavaHomeCheck check = java_home_check(downloaded, required_major); check.valid) {
    return JavaFound{java_exe_path(downloaded),
                     "downloaded earlier by the shell, Java " + std::to_string(check.major)};
  }

  // From here on nothing returns early. With 21 in a vendor folder, 25 in the store and 21 in
  // JAVA_HOME, the 25 wins; without it, the vendor folder's 21 does.
  std::vector<JavaCandidate> candidates;
  for (const fs::path& vendor : env.vendor_dirs) {
    // Only direct children are tried, unlike in the store, which is scanned in depth.
    for_each_entry(vendor, [&](const fs::directory_entry& entry) {
      const JavaHomeCheck check = java_home_check(entry.path(), required_major);
      if (check.valid) candidates.push_back({check.major, java_exe_path(entry.path())});
      return true;
    });
  }
  if (env.appdata) {
    const fs::path store = fs::path(*env.appdata) / "GravitLauncherStore";
    std::error_code ec;
    if (fs::exists(store, ec)) java_scan(store, kStoreScanDepth, required_major, candidates);
  }
  if (env.java_home) {
    const fs::path home(*env.java_home);
    if (const JavaHomeCheck check = java_home_check(home, required_major); check.valid) {
      candidates.push_back({check.major, java_exe_path(home)});
    }
  }

  // Stable: among equal majors the order of discovery decides (vendor folders, store, JAVA_HOME).
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const JavaCandidate& a, const JavaCandidate& b) { return a.major > b.major; });
  if (candidates.empty()) return std::nullopt;
  return JavaFound{candidates.front().java,
                   "installed Java " + std::to_string(candidates.front().major)};
}

JavaSearchEnv java_search_env_from_process(const fs::path& exe_dir, const fs::path& data_dir) {
  JavaSearchEnv env;
  env.hv_java = env_text("HV_JAVA");
  env.java_home = env_text("JAVA_HOME");
  env.exe_dir = exe_dir;
  env.data_dir = data_dir;

  std::optional<fs::path> user_home;
  // An empty HOME is treated as unset, since joining onto it would give relative paths that depend
  // on the working directory.
  if (auto home = env_text("HOME"); home && !home->empty()) user_home = fs::path(*home);
  env.vendor_dirs = java_vendor_dirs(user_home);

  // The same parent the data folder uses: APPDATA when set, else the XDG data home (the XDG
  // rules ignore an empty or relative value), else ~/.local/share.
  if (auto appdata = env_text("APPDATA")) {
    env.appdata = std::move(appdata);
  } else if (auto xdg = env_text("XDG_DATA_HOME"); xdg && fs::path(*xdg).is_absolute()) {
    env.appdata = std::move(xdg);
  } else if (user_home) {
    env.appdata = (*user_home / ".local" / "share").string();
  }
  return env;
}

}  // namespace hv
