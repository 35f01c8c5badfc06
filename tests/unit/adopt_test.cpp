// Taking an older launcher's file: the argument, the refusals, the wait for a file in use, and
// what is where afterwards. Real files; the clock and the start of the new process are fakes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "channel/leftovers.hpp"
#include "common/file_read.hpp"
#include "platform/exe_lock.hpp"
#include "platform/exe_path.hpp"
#include "shell/adopt.hpp"
#include "shell/launcher_mark.hpp"
#include "unit_tmp.hpp"

using namespace hv;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

void write_exe(const fs::path& p, std::string_view text) {
  write_text_file(p, text);
  fs::permissions(p, fs::perms::owner_all);
}

// An older launcher: a small program that carries the launcher's mark.
const std::string& marked_bytes() {
  static const std::string bytes = slurp(HV_TEST_MARKED_EXE);
  return bytes;
}
void write_launcher(const fs::path& p) { write_exe(p, marked_bytes()); }

struct Adoption {
  UnitTmp tmp;
  fs::path data = tmp.path() / "data";
  fs::path own = tmp.path() / "new" / "halvoren";
  fs::path old = tmp.path() / "old" / "HALVOREN";
  fs::path aside = tmp.path() / "old" / "HALVOREN.old-launcher";
  std::chrono::steady_clock::time_point clock{};
  int sleeps = 0;
  std::vector<fs::path> started;
  Status start_result;
  // An adoption makes the old path this process's executable; the test program gets its own back.
  std::optional<fs::path> saved_exe = current_exe();
  ~Adoption() {
    if (saved_exe) process_exe_set(*saved_exe);
  }

  AdoptSeams seams() {
    AdoptSeams s;
    s.own_exe = [this]() -> std::optional<fs::path> { return own; };
    s.now = [this] { return clock; };
    s.sleep = [this](std::chrono::milliseconds ms) {
      clock += ms;
      ++sleeps;
    };
    s.start = [this](const fs::path& p) {
      started.push_back(p);
      return start_result;
    };
    return s;
  }
  std::string log() { return file_read(data / "logs" / "shell.log").value_or(""); }
  std::size_t count(std::string_view what) {
    std::size_t n = 0;
    const std::string text = log();
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
};

}  // namespace

TEST(Adopt, TheArgumentAfterTheFirstAdopt) {
  EXPECT_EQ(adopt_target({"halvoren", "--adopt", "/opt/old", "--adopt", "/x"}), fs::path("/opt/old"));
  EXPECT_EQ(adopt_target({"--adopt", "/opt/old"}), fs::path("/opt/old"));  // the program name counts
  EXPECT_FALSE(adopt_target({"halvoren", "--adopt"}));
  EXPECT_FALSE(adopt_target({"halvoren", "--adopt=/opt/old"}));
}

TEST(Adopt, AFreeFileIsMovedAsideAndThisBuildStartsFromItsPlace) {
  Adoption a;
  write_exe(a.own, "new build");
  write_launcher(a.old);
  write_text_file(a.aside, "an earlier adoption's leftover");
  ASSERT_TRUE(adopt(a.data, a.old, a.seams()));
  EXPECT_EQ(slurp(a.old), "new build");
  EXPECT_EQ(slurp(a.aside), marked_bytes());
  EXPECT_FALSE(fs::exists(a.own));
  EXPECT_EQ(a.started, std::vector<fs::path>{a.old});
  EXPECT_EQ(a.sleeps, 0);
  EXPECT_TRUE(a.log().ends_with("adopt: this build now runs from " + a.old.string() + " (the old launcher lies at " +
                                a.aside.string() + ")\n"))
      << a.log();
}

TEST(Adopt, AFileInUseIsWaitedForSixtySecondsThenLeftAlone) {
  Adoption a;
  write_exe(a.own, "new build");
  write_launcher(a.old);
  auto running = file_lock_shared(a.old);  // as a shell running from it holds it
  ASSERT_TRUE(running);
  EXPECT_FALSE(adopt(a.data, a.old, a.seams()));
  EXPECT_EQ(a.count("adopt: " + a.old.string() + " stays busy: "), 1u) << a.log();
  EXPECT_EQ(a.sleeps, 200);  // every 300 ms for 60 s
  EXPECT_EQ(slurp(a.old), marked_bytes());
  EXPECT_EQ(slurp(a.own), "new build");
  EXPECT_TRUE(a.started.empty());
}

TEST(Adopt, AFileThatIsGoneIsTakenOver) {
  Adoption a;
  write_exe(a.own, "new build");
  fs::create_directories(a.old.parent_path());
  ASSERT_TRUE(adopt(a.data, a.old, a.seams()));
  EXPECT_EQ(a.count("adopt: " + a.old.string() + " is gone ("), 1u) << a.log();
  EXPECT_EQ(slurp(a.old), "new build");
  EXPECT_TRUE(a.log().ends_with("adopt: this build now runs from " + a.old.string() + "\n")) << a.log();
}

TEST(Adopt, RefusesWhatIsNoLauncherFile) {
  Adoption a;
  write_exe(a.own, "new build");
  write_exe(a.tmp.path() / "elsewhere", "someone's program");
  fs::create_directories(a.old.parent_path());
  fs::create_symlink(a.tmp.path() / "elsewhere", a.old);
  const fs::path folder = a.tmp.path() / "folder";
  fs::create_directories(folder);
  const fs::path plain = a.tmp.path() / "notes.txt";
  write_text_file(plain, "not a program");
  fs::permissions(plain, fs::perms::owner_read | fs::perms::owner_write);
  // Programs of the user's that are no launcher of ours: a script and another ELF program (a
  // file that only mentions the mark's text is not one either).
  const fs::path script = a.tmp.path() / "bin" / "mytool";
  write_exe(script, "#!/bin/sh\necho HALVOREN launcher net.halvoren.shell\n");
  const fs::path program = a.tmp.path() / "bin" / "true";
  fs::copy_file("/bin/true", program);
  for (const auto& [path, why] : {std::pair{a.old, "symbolic link"},
                                  {folder, "folder"},
                                  {plain, "not executable"},
                                  {script, "not a HALVOREN launcher"},
                                  {program, "not a HALVOREN launcher"}}) {
    EXPECT_FALSE(adopt(a.data, path, a.seams())) << path;
    EXPECT_NE(a.log().find("adopt: " + path.string() + " refused: it is"), std::string::npos) << a.log();
    EXPECT_NE(a.log().find(why), std::string::npos) << why;
  }
  EXPECT_EQ(slurp(a.tmp.path() / "elsewhere"), "someone's program");
  EXPECT_EQ(slurp(script), "#!/bin/sh\necho HALVOREN launcher net.halvoren.shell\n");
  EXPECT_FALSE(fs::exists(a.tmp.path() / "bin" / "mytool.old-launcher"));
  EXPECT_TRUE(fs::is_symlink(a.old));
  EXPECT_EQ(slurp(a.own), "new build");
  EXPECT_TRUE(a.started.empty());
}

TEST(Adopt, AFailedMoveInPutsTheOldFileBack) {
  Adoption a;
  a.own = a.tmp.path() / "new" / "missing";  // the own file cannot be moved
  write_launcher(a.old);
  EXPECT_FALSE(adopt(a.data, a.old, a.seams()));
  EXPECT_EQ(a.count("adopt: cannot move into " + a.old.string() + ": "), 1u) << a.log();
  EXPECT_EQ(slurp(a.old), marked_bytes());
  EXPECT_FALSE(fs::exists(a.aside));
}

// The process then runs from the old path: its lock, restart, self-update and uninstall must
// name the file that holds this build, not the path it was moved away from.
TEST(Adopt, AFailedStartIsLoggedAndThisProcessTakesTheOldPath) {
  Adoption a;
  write_exe(a.own, "new build");
  write_launcher(a.old);
  a.start_result = fail("Permission denied");
  EXPECT_FALSE(adopt(a.data, a.old, a.seams()));
  const auto now = current_exe();
  EXPECT_EQ(a.count("adopt: start " + a.old.string() + ": Permission denied"), 1u) << a.log();
  EXPECT_EQ(slurp(a.old), "new build");
  EXPECT_EQ(now, a.old);
}

// A folder the user cannot write: waiting mends nothing, so nothing is waited for.
TEST(Adopt, AFolderThatCannotBeWrittenEndsTheWaitAtOnce) {
  Adoption a;
  write_exe(a.own, "new build");
  write_launcher(a.old);
  ASSERT_TRUE(folder_pin(a.old.parent_path(), true));
  EXPECT_FALSE(adopt(a.data, a.old, a.seams()));
  folder_pin(a.old.parent_path(), false);
  EXPECT_EQ(a.sleeps, 0);
  const std::string why = ::geteuid() == 0 ? "Operation not permitted" : "Permission denied";
  EXPECT_EQ(a.count("adopt: " + a.old.string() + " cannot be moved aside: " + why), 1u) << a.log();
  EXPECT_EQ(a.count("stays busy"), 0u);
  EXPECT_EQ(slurp(a.old), marked_bytes());
  EXPECT_EQ(slurp(a.own), "new build");
}

// The new build on /dev/shm (a tmpfs), the old file on the test folder's file system: no rename
// reaches across, so the build is copied in, flushed and renamed into place.
TEST(Adopt, ABuildOnAnotherFileSystemIsCopiedIn) {
  Adoption a;
  const auto shm = file_id("/dev/shm");
  const auto here = file_id(a.tmp.path());
  if (!shm || !here || shm->dev == here->dev) GTEST_SKIP() << "no second file system at /dev/shm";
  std::string tmpl = "/dev/shm/hvunit-adopt-XXXXXX";
  ASSERT_TRUE(::mkdtemp(tmpl.data()));
  const fs::path shm_dir = tmpl;
  a.own = shm_dir / "halvoren";
  write_exe(a.own, "new build");
  write_launcher(a.old);
  const bool adopted = adopt(a.data, a.old, a.seams());
  const bool own_left = fs::exists(a.own);
  std::error_code ec;
  fs::remove_all(shm_dir, ec);
  ASSERT_TRUE(adopted) << a.log();
  EXPECT_EQ(a.sleeps, 0);
  EXPECT_EQ(slurp(a.old), "new build");
  EXPECT_NE(fs::status(a.old).permissions() & fs::perms::owner_exec, fs::perms::none);
  EXPECT_EQ(slurp(a.aside), marked_bytes());
  EXPECT_FALSE(own_left);
  EXPECT_EQ(a.started, std::vector<fs::path>{a.old});
  // Nothing but the two builds is left beside the old path.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(a.old.parent_path())) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"HALVOREN", "HALVOREN.old-launcher"}));
}

// The adoption's log line can be the data folder's first write; the folder is private all the same.
TEST(Adopt, ALogLineMakesAPrivateDataFolder) {
  Adoption a;
  write_exe(a.own, "new build");
  EXPECT_FALSE(adopt(a.data, a.tmp.path(), a.seams()));  // a folder: refused, and said so
  ASSERT_TRUE(fs::exists(a.data / "logs" / "shell.log"));
  EXPECT_EQ(fs::status(a.data).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST(Adopt, OnlyALauncherBuildCarriesTheMark) {
  EXPECT_TRUE(launcher_mark_in("/proc/self/exe"));  // this test program links the shell's code
  EXPECT_TRUE(launcher_mark_in(HV_TEST_MARKED_EXE));
  UnitTmp tmp;
  const std::string marked = marked_bytes();
  // The same file cut short before its section table, and the mark's section renamed.
  write_text_file(tmp.path() / "cut", marked.substr(0, marked.size() / 2));
  std::string renamed = marked;
  const auto at = renamed.rfind(std::string(kLauncherMarkSection));
  ASSERT_NE(at, std::string::npos);
  renamed[at] = 'X';
  write_text_file(tmp.path() / "renamed", renamed);
  for (const fs::path& p : {fs::path("/bin/true"), tmp.path() / "cut", tmp.path() / "renamed", tmp.path() / "none"})
    EXPECT_FALSE(launcher_mark_in(p)) << p;
}

// After an adoption the cleaner of later starts removes the moved-aside launcher by its exact name
// and the self-update's builds by theirs; a file of the user's that only starts like them stays.
TEST(Adopt, TheCleanerRemovesOnlyTheNamesBuildsAreMovedAsideUnder) {
  UnitTmp tmp;
  const std::vector<std::string> gone{"mytool.old-launcher", "mytool.old-0.5.3", "mytool.old-0.5.4.2-4242",
                                      "mytool.old-0.6.0-beta"};
  const std::vector<std::string> kept{"mytool", "mytool.old-config", "mytool.old-launcher2", "mytool.old-", "mytool.old-x1"};
  for (const auto& n : gone) write_text_file(tmp.path() / n, "x");
  for (const auto& n : kept) write_text_file(tmp.path() / n, "the user's");
  EXPECT_EQ(leftovers_clean_pass(tmp.path(), "mytool"), 0);
  for (const auto& n : gone) EXPECT_FALSE(fs::exists(tmp.path() / n)) << n;
  for (const auto& n : kept) EXPECT_EQ(slurp(tmp.path() / n), "the user's") << n;
}
