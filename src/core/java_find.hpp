#pragma once
// Finding a Java runtime that can run the core: a fixed order of places, each answer tagged with
// where it came from. Only directory listings and small "release" files are read; no runtime is
// started to ask for its version.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hv {

// One runtime found by the scans, in the order it was found.
struct JavaCandidate {
  uint32_t major = 0;
  std::filesystem::path java;  // <home>/bin/java
};

// What java_find answers: the java executable and the place it came from.
struct JavaFound {
  std::filesystem::path java;
  std::string source;
};

// The answer of java_home_check. `major` is filled whenever JAVA_VERSION was read, also when
// the home is too old; otherwise it is 0.
struct JavaHomeCheck {
  bool valid = false;
  uint32_t major = 0;
};

// Everything java_find reads from the outside world, so a test can set it up without touching
// the machine's runtimes. Variables that are unset or not valid UTF-8 are empty optionals.
struct JavaSearchEnv {
  std::optional<std::string> hv_java;    // HV_JAVA
  std::optional<std::string> appdata;    // parent of the data folder (see java_search_env_from_process)
  std::optional<std::string> java_home;  // JAVA_HOME
  std::filesystem::path exe_dir;
  std::filesystem::path data_dir;
  std::vector<std::filesystem::path> vendor_dirs;  // listed in this order
};

// Reads HV_JAVA, JAVA_HOME, the data-folder parent (APPDATA when set, else $XDG_DATA_HOME when
// it is an absolute path, else $HOME/.local/share) and HOME for the per-user JVM folders.
JavaSearchEnv java_search_env_from_process(const std::filesystem::path& exe_dir,
                                           const std::filesystem::path& data_dir);

// First match wins: HV_JAVA, the "jre" beside the executable, the "jre" in the data folder, then
// the newest installed runtime (vendor folders, the GravitLauncherStore, JAVA_HOME).
std::optional<JavaFound> java_find(const JavaSearchEnv& env, uint32_t required_major);

// A home is valid when its "release" file is readable UTF-8, bin/java exists, OS_ARCH (when
// present) is a 64-bit architecture we run on, and the major of JAVA_VERSION reaches `required`.
JavaHomeCheck java_home_check(const std::filesystem::path& home, uint32_t required_major);

// Appends every valid home found in `folder` down to `depth` levels; at most 200 entries of each
// folder are looked at.
void java_scan(const std::filesystem::path& folder, uint32_t depth, uint32_t required_major,
               std::vector<JavaCandidate>& candidates);

// The value of the first line of a "release" text that starts with `key` (key includes "="),
// trimmed and with surrounding double quotes removed.
std::optional<std::string> release_value(std::string_view text, std::string_view key);

// <home>/bin/java
std::filesystem::path java_exe_path(const std::filesystem::path& home);

// The folders whose entries are tried as Java homes: /usr/lib/jvm, /opt, then, when the home
// folder is known, ~/.sdkman/candidates/java and ~/.jdks.
std::vector<std::filesystem::path> java_vendor_dirs(const std::optional<std::filesystem::path>& user_home);

}  // namespace hv
