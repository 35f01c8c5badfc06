/*
 * Tests the search for a Java runtime from the bottom up: reading a value from a release file,
 * judging one home folder, scanning a tree for homes, and choosing among the places a runtime may
 * be. Homes are faked in temporary folders with a stub or empty java file, so the outcome follows
 * from folder layout and release text. The search tests pass their places in a JavaSearchEnv,
 * which keeps runtimes installed on the machine out of the result. Only the last test reads
 * process variables, and it sets them through a guard that puts the old values back.
 */
#include "core/java_find.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <set>

namespace hv {
namespace {
namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    // Two random numbers in the name keep test processes that run at the same time out of each
    // other's folders.
    path_ = fs::temp_directory_path() / ("hv-java-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(path_);
  }
  ~TempDir() {
    // The error_code form does not report a failed removal by throwing; an exception leaving a
    // destructor would end the test program.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Creates the parent folders, and closes the stream at the end of the statement, so the content is
// on disk before the next call reads it. The file gets no execute permission, and the homes built
// here are still expected to be valid.
void write_file(const fs::path& p, std::string_view text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// A fake runtime: bin/java plus a release file naming the version.
fs::path make_home(const fs::path& home, std::string_view version) {
  write_file(java_exe_path(home), "#!/bin/sh\n");
  write_file(home / "release", "IMPLEMENTOR=\"Test\"\nJAVA_VERSION=\"" + std::string(version) +
                                   "\"\nOS_ARCH=\"amd64\"\n");
  return java_exe_path(home);
}

// Each key carries its "=", which is why JAVA_VERSION_DATE does not match JAVA_VERSION=. In the
// row with padding, trimming leaves the quoted text, and removing the quotes then leaves " 21 "
// with its inner spaces.
TEST(JavaReleaseValue, ParsesLinesAsRuntimesWriteThem) {
  struct Case {
    const char* text;
    const char* key;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"IMPLEMENTOR=\"X\"\nJAVA_VERSION=\"21.0.2\"\n", "JAVA_VERSION=", "21.0.2"},
      {"A=1\r\nJAVA_VERSION=\"17\"\r\nB=2", "JAVA_VERSION=", "17"},
      {"JAVA_VERSION=1\nJAVA_VERSION=2\n", "JAVA_VERSION=", "1"},           // first line wins
      {"JAVA_VERSION=  \" 21 \"  \n", "JAVA_VERSION=", " 21 "},             // trim, then quotes
      {"OS_ARCH=\"\"amd64\"\"", "OS_ARCH=", "amd64"},                       // every end quote
      {"OS_ARCH=\"\"", "OS_ARCH=", ""},
      {"OS_ARCH=", "OS_ARCH=", ""},
      {" JAVA_VERSION=21\n", "JAVA_VERSION=", std::nullopt},                // no leading space
      {"JAVA_VERSION_DATE=2024-01-16\n", "JAVA_VERSION=", std::nullopt},
      {"java_version=21\n", "JAVA_VERSION=", std::nullopt},                 // case matters
      {"", "JAVA_VERSION=", std::nullopt},
      {"X=1\nJAVA_VERSION=22", "JAVA_VERSION=", "22"},                      // no final newline
  };
  for (const Case& c : cases) {
    // Comparing optionals keeps two outcomes apart: a key that is present with nothing after it
    // gives an empty string, an absent key gives nullopt.
    EXPECT_EQ(release_value(c.text, c.key), c.want) << "text: " << c.text;
  }
}

TEST(JavaHomeCheck, ReadsMajorAndArchitecture) {
  struct Case {
    std::string release;
    uint32_t required;
    // Holds the verdict, then the major. The major is 0 when the version cannot be read or the
    // architecture is refused, but a runtime that is merely too old still reports its own, such as
    // 17.
    JavaHomeCheck want;
  };
  // The major is the number before the first ".", "-" or "+": "23-ea" gives 23 and "22+36" gives
  // 22. "1.8.0_392" gives 1, so it fails a demand for 8. "2a.1" fails because "2a" is not a
  // number. Rows that require 0 rule out age as the cause, so their refusal must come from reading
  // the file. 4294967295 is the largest value that fits 32 bits.
  const Case cases[] = {
      {"JAVA_VERSION=\"21.0.2\"\nOS_ARCH=\"amd64\"\n", 21, {true, 21}},
      {"JAVA_VERSION=\"21.0.2\"\nOS_ARCH=\"x86_64\"\n", 21, {true, 21}},
      {"JAVA_VERSION=\"21.0.2\"\nOS_ARCH=\"aarch64\"\n", 21, {true, 21}},
      {"JAVA_VERSION=\"21.0.2\"\nOS_ARCH=\"x86\"\n", 21, {false, 0}},
      {"JAVA_VERSION=\"21.0.2\"\nOS_ARCH=\"\"\n", 21, {false, 0}},
      {"JAVA_VERSION=\"21\"\n", 21, {true, 21}},                   // no OS_ARCH: no test
      {"JAVA_VERSION=\"17.0.9\"\n", 21, {false, 17}},              // too old, major still read
      {"JAVA_VERSION=\"23-ea\"\n", 21, {true, 23}},
      {"JAVA_VERSION=\"22+36\"\n", 21, {true, 22}},
      {"JAVA_VERSION=\"1.8.0_392\"\n", 1, {true, 1}},
      {"JAVA_VERSION=\"1.8.0_392\"\n", 8, {false, 1}},
      {"JAVA_VERSION=\"+21\"\n", 0, {false, 0}},
      {"JAVA_VERSION=\"\"\n", 0, {false, 0}},
      {"JAVA_VERSION=\"2a.1\"\n", 0, {false, 0}},
      {"JAVA_VERSION=\"4294967295\"\n", 21, {true, 4294967295u}},
      {"JAVA_VERSION=\"4294967296\"\n", 0, {false, 0}},           // does not fit 32 bits
      {"OS_ARCH=\"amd64\"\n", 0, {false, 0}},                       // no JAVA_VERSION
      {"JAVA_VERSION=\"21\"\nIMPLEMENTOR=\"\xff\xfe\"\n", 0, {false, 0}},  // not UTF-8
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_file(java_exe_path(dir.path()), "");
    write_file(dir.path() / "release", c.release);
    const JavaHomeCheck got = java_home_check(dir.path(), c.required);
    EXPECT_EQ(got.valid, c.want.valid) << c.release;
    EXPECT_EQ(got.major, c.want.major) << c.release;
  }
}

TEST(JavaHomeCheck, NeedsReleaseFileAndJavaFile) {
  TempDir dir;
  const fs::path no_java = dir.path() / "no-java";
  write_file(no_java / "release", "JAVA_VERSION=\"21\"\n");
  EXPECT_FALSE(java_home_check(no_java, 21).valid);

  const fs::path java_is_folder = dir.path() / "java-folder";
  write_file(java_is_folder / "release", "JAVA_VERSION=\"21\"\n");
  // Makes a folder where the executable belongs, so a test for mere existence would wrongly accept
  // this home.
  fs::create_directories(java_exe_path(java_is_folder));
  EXPECT_FALSE(java_home_check(java_is_folder, 21).valid);

  const fs::path no_release = dir.path() / "no-release";
  write_file(java_exe_path(no_release), "");
  EXPECT_FALSE(java_home_check(no_release, 21).valid);

  // Requires 0, so that the missing folder is the one possible cause of the refusal.
  EXPECT_FALSE(java_home_check(dir.path() / "missing", 0).valid);
}

class JavaFindTest : public ::testing::Test {
 protected:
  JavaFindTest() {
    env.exe_dir = root() / "exe";
    env.data_dir = root() / "data";
    // None of these folders is created here. A test that puts a home in one creates it, and the
    // others stay absent, which the search has to bear without an error.
    env.vendor_dirs = {root() / "vendor1", root() / "vendor2", root() / "absent-vendor"};
    // hv_java and java_home stay unset, so a test that wants one of these sources has to set it.
    env.appdata = (root() / "appdata").string();
    fs::create_directories(env.exe_dir);
    fs::create_directories(env.data_dir);
  }
  const fs::path& root() const { return tmp.path(); }
  fs::path store() const { return root() / "appdata" / "GravitLauncherStore"; }

  TempDir tmp;
  JavaSearchEnv env;
};

TEST_F(JavaFindTest, NothingFound) {
  EXPECT_EQ(java_find(env, 21), std::nullopt);
}

TEST_F(JavaFindTest, HvJavaIsTakenWithoutCheck) {
  // A bare Java 8 executable with no release file: used as it is.
  const fs::path java8 = root() / "java8" / "java";
  write_file(java8, "");
  // A valid Java 21 in the data dir, which would be chosen if HV_JAVA were judged by version or by
  // its release file.
  make_home(env.data_dir / "jre", "21");
  env.hv_java = java8.string();
  auto found = java_find(env, 21);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->java, java8);
  EXPECT_EQ(found->source, "HV_JAVA");

  // A home folder: its bin/java.
  const fs::path home = root() / "hvhome";
  write_file(java_exe_path(home), "");
  // The same variable may name a folder, in which case the java file inside it is used. This home
  // has no release file either.
  env.hv_java = home.string();
  found = java_find(env, 21);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->java, java_exe_path(home));
  EXPECT_EQ(found->source, "HV_JAVA");
}

TEST_F(JavaFindTest, MissingHvJavaIsIgnored) {
  env.hv_java = (root() / "nowhere").string();
  const fs::path beside = java_exe_path(env.exe_dir / "jre");
  write_file(beside, "");  // no release file needed here
  auto found = java_find(env, 21);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->java, beside);
  EXPECT_EQ(found->source, "jre next to the exe");
}

TEST_F(JavaFindTest, DownloadedJreBeatsNewerInstalledOne) {
  const fs::path java = make_home(env.data_dir / "jre", "21.0.2");
  // Higher than 21, yet not chosen: the major is compared among installed runtimes, after the
  // downloaded one has had its turn.
  make_home(root() / "vendor1" / "jdk-25", "25");
  auto found = java_find(env, 21);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->java, java);
  EXPECT_EQ(found->source, "downloaded earlier by the shell, Java 21");
}

TEST_F(JavaFindTest, TooOldDownloadedJreIsPassedOver) {
  make_home(env.data_dir / "jre", "17");
  // With nothing else present the answer is nullopt, so a runtime that is too old does not serve
  // as a last resort either.
  EXPECT_EQ(java_find(env, 21), std::nullopt);
  const fs::path newer = make_home(root() / "vendor2" / "jdk-22", "22");
  auto found = java_find(env, 21);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->java, newer);
  EXPECT_EQ(found->source, "installed Java 22");
}

TEST_F(JavaFindTest, HighestMajorWinsAndTiesKeepDiscoveryOrder) {
  // Discovery order: vendor1, vendor2, the store, JAVA_HOME.
  struct Case {
    const char* name;
    // Homes are created in the order listed. Several rows list the winner last, so the order of
    // creation cannot explain the result. Ties are by major alone: in the second row 21.0.1 and 21
    // count as equal, and vendor1 wins by its place.
    std::vector<std::pair<std::string, std::string>> homes;  // relative folder, version
    bool java_home;                                          // JAVA_HOME = "jh"
    std::string want;                                        // relative folder
  };
  const Case cases[] = {
      {"vendor before JAVA_HOME", {{"vendor1/a", "21"}, {"jh", "21"}}, true, "vendor1/a"},
      {"vendor1 before vendor2", {{"vendor2/a", "21"}, {"vendor1/b", "21.0.1"}}, false, "vendor1/b"},
      {"vendor before store", {{"appdata/GravitLauncherStore/x/a", "21"}, {"vendor2/a", "21"}},
       false, "vendor2/a"},
      {"store before JAVA_HOME", {{"jh", "21"}, {"appdata/GravitLauncherStore/a", "21"}}, true,
       "appdata/GravitLauncherStore/a"},
      {"newer JAVA_HOME beats all", {{"vendor1/a", "21"}, {"jh", "23"}, {"vendor2/b", "22"}}, true,
       "jh"},
      {"newer store beats vendors", {{"vendor1/a", "21"}, {"appdata/GravitLauncherStore/a/b/c", "23"}},
       false, "appdata/GravitLauncherStore/a/b/c"},
      {"too old candidates are dropped", {{"vendor1/a", "17"}, {"jh", "21"}}, true, "jh"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    // Starts from the fixture's values and then points each place into this case's own folder, so
    // homes of earlier cases cannot be found.
    JavaSearchEnv e = env;
    e.exe_dir = dir.path() / "exe";
    e.data_dir = dir.path() / "data";
    e.vendor_dirs = {dir.path() / "vendor1", dir.path() / "vendor2"};
    e.appdata = (dir.path() / "appdata").string();
    for (const auto& [rel, version] : c.homes) make_home(dir.path() / rel, version);
    if (c.java_home) e.java_home = (dir.path() / "jh").string();
    write_file(dir.path() / "vendor1" / "a-file", "");  // files in vendor folders are skipped
    auto found = java_find(e, 21);
    ASSERT_TRUE(found) << c.name;
    EXPECT_EQ(found->java, java_exe_path(dir.path() / c.want)) << c.name;
  }
}

TEST_F(JavaFindTest, StoreScanReachesThreeLevels) {
  // Java 25 would win if the scan reached it, so getting 21 below proves the limit.
  make_home(store() / "a" / "b" / "c" / "d", "25");  // four levels down: out of reach
  auto three = make_home(store() / "x" / "y" / "z", "21");
  auto found = java_find(env, 21);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->java, three);
  EXPECT_EQ(found->source, "installed Java 21");

  // Without an appdata folder there is no store to scan, and the vendor folders hold nothing.
  env.appdata.reset();
  EXPECT_EQ(java_find(env, 21), std::nullopt);
}

TEST(JavaScan, ValidHomeIsNotSearchedFurther) {
  TempDir dir;
  const fs::path outer = make_home(dir.path() / "outer", "21");
  // Newer, and within the depth of 3, so it would appear in the list if the scan went on below a
  // valid home.
  make_home(dir.path() / "outer" / "inner", "22");
  std::vector<JavaCandidate> found;
  java_scan(dir.path(), 3, 21, found);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].java, outer);
  EXPECT_EQ(found[0].major, 21u);
}

TEST(JavaScan, AppendsAndStopsAtDepth) {
  TempDir dir;
  make_home(dir.path() / "a" / "home", "21");
  // A made-up first element shows that the scan adds to the list and does not clear it.
  std::vector<JavaCandidate> found{{99, "already-there"}};
  // Depth 1 covers the direct children. "a" is not a home itself, and "a/home" needs depth 2.
  java_scan(dir.path(), 1, 21, found);
  EXPECT_EQ(found.size(), 1u);
  java_scan(dir.path(), 2, 21, found);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].major, 99u);
  EXPECT_EQ(found[1].java, java_exe_path(dir.path() / "a" / "home"));

  java_scan(dir.path() / "missing", 3, 21, found);
  EXPECT_EQ(found.size(), 2u);
}

TEST(JavaScan, LooksAtFirst200EntriesFilesIncluded) {
  {
    TempDir dir;
    // One home more than the limit, so exactly one is left out, whichever the file system lists
    // last.
    for (int i = 0; i < 201; ++i) make_home(dir.path() / ("home" + std::to_string(i)), "21");
    std::vector<JavaCandidate> found;
    java_scan(dir.path(), 3, 21, found);
    EXPECT_EQ(found.size(), 200u);
  }
  TempDir dir;
  for (int i = 0; i < 150; ++i) write_file(dir.path() / ("file" + std::to_string(i)), "");
  // Together 230 entries, so 30 fall outside the limit. Files use up places too: between 50 and 80
  // homes can be among the first 200.
  for (int i = 0; i < 80; ++i) make_home(dir.path() / ("home" + std::to_string(i)), "21");

  // The listing order is the file system's: compute which homes fall in the first 200 entries.
  std::set<fs::path> expected;
  int n = 0;
  // Relies on an unchanged folder being listed in the same order here and in the scan.
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    // The counter is compared before it grows, so entries 0 to 199 are used and the 201st ends the
    // loop.
    if (n++ >= 200) break;
    if (entry.is_directory()) expected.insert(java_exe_path(entry.path()));
  }
  // If all 80 homes were within the first 200 entries, the limit would have no visible effect and
  // the comparison below would prove nothing.
  ASSERT_LT(expected.size(), 80u);

  std::vector<JavaCandidate> found;
  java_scan(dir.path(), 3, 21, found);
  std::set<fs::path> got;
  for (const auto& c : found) got.insert(c.java);
  EXPECT_EQ(got, expected);
  // A set hides repeats, so the sizes are compared to show that no home was added twice.
  EXPECT_EQ(found.size(), expected.size());
}

// Sets a variable for the life of the object, or removes it when the value is null, and then
// restores what was there. The name is kept as a pointer, so it must outlive the object, as a
// string literal does.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // Copied into a string before the variable changes, because the pointer from getenv may not
    // stay valid after setenv.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) setenv(name, value, 1); else unsetenv(name);
  }
  ~ScopedEnv() {
    // A variable that was absent is removed again and not left empty, since code can tell the two
    // apart.
    if (old_) setenv(name_, old_->c_str(), 1); else unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(JavaSearchEnvFromProcess, ReadsVariables) {
  struct Case {
    const char* appdata;
    const char* xdg;
    const char* home;
    // APPDATA comes first, then XDG_DATA_HOME if it is an absolute path, then .local/share under
    // HOME. A relative or empty XDG_DATA_HOME is passed over, and with none of the three there is
    // no value.
    std::optional<std::string> want_appdata;
    // Two folders are fixed and two lie under HOME, so without HOME the count drops from 4 to 2.
    size_t vendor_count;
  };
  const Case cases[] = {
      {"/w/appdata", "/w/xdg", "/w/home", "/w/appdata", 4},
      {nullptr, "/w/xdg", "/w/home", "/w/xdg", 4},
      {nullptr, "relative", "/w/home", "/w/home/.local/share", 4},
      {nullptr, "", "/w/home", "/w/home/.local/share", 4},
      {nullptr, nullptr, nullptr, std::nullopt, 2},
  };
  for (const Case& c : cases) {
    ScopedEnv a("APPDATA", c.appdata), x("XDG_DATA_HOME", c.xdg), h("HOME", c.home);
    // The byte 0xff cannot occur in UTF-8. The escape ends at the "-", which is not a hex digit.
    ScopedEnv j("HV_JAVA", "/w/\xff-java"), jh("JAVA_HOME", "/w/jh");
    const JavaSearchEnv e = java_search_env_from_process("/w/exe", "/w/data");
    EXPECT_EQ(e.appdata, c.want_appdata);
    EXPECT_EQ(e.hv_java, std::nullopt);  // not UTF-8: as if unset
    EXPECT_EQ(e.java_home, "/w/jh");
    EXPECT_EQ(e.exe_dir, "/w/exe");
    EXPECT_EQ(e.data_dir, "/w/data");
    // Stops here on a wrong count, so the indexes below stay within the list.
    ASSERT_EQ(e.vendor_dirs.size(), c.vendor_count);
    EXPECT_EQ(e.vendor_dirs[0], "/usr/lib/jvm");
    EXPECT_EQ(e.vendor_dirs[1], "/opt");
    if (c.vendor_count == 4) {
      EXPECT_EQ(e.vendor_dirs[2], "/w/home/.sdkman/candidates/java");
      EXPECT_EQ(e.vendor_dirs[3], "/w/home/.jdks");
    }
  }
}

}  // namespace
}  // namespace hv
