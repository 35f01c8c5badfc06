// Taking an older launcher's file: the argument, the refusals, the wait for a file in use, and
// what is where afterwards. Real files; the clock and the start of the new process are fakes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "common/file_read.hpp"
#include "platform/exe_lock.hpp"
#include "shell/adopt.hpp"
#include "unit_tmp.hpp"

using namespace hv;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

void write_exe(const fs::path& p, std::string_view text) {
  write_text_file(p, text);
  fs::permissions(p, fs::perms::owner_all);
}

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
  write_exe(a.old, "old build");
  write_text_file(a.aside, "an earlier adoption's leftover");
  ASSERT_TRUE(adopt(a.data, a.old, a.seams()));
  EXPECT_EQ(slurp(a.old), "new build");
  EXPECT_EQ(slurp(a.aside), "old build");
  EXPECT_FALSE(fs::exists(a.own));
  EXPECT_EQ(a.started, std::vector<fs::path>{a.old});
  EXPECT_EQ(a.sleeps, 0);
}

TEST(Adopt, AFileInUseIsWaitedForSixtySecondsThenLeftAlone) {
  Adoption a;
  write_exe(a.own, "new build");
  write_exe(a.old, "old build");
  auto running = file_lock_shared(a.old);  // as a shell running from it holds it
  ASSERT_TRUE(running);
  EXPECT_FALSE(adopt(a.data, a.old, a.seams()));
  EXPECT_EQ(a.count("adopt: " + a.old.string() + " stays busy: "), 1u) << a.log();
  EXPECT_EQ(a.sleeps, 200);  // every 300 ms for 60 s
  EXPECT_EQ(slurp(a.old), "old build");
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
  for (const auto& [path, why] : {std::pair{a.old, "symbolic link"}, {folder, "folder"}, {plain, "not executable"}}) {
    EXPECT_FALSE(adopt(a.data, path, a.seams())) << path;
    EXPECT_NE(a.log().find("adopt: " + path.string() + " refused: it is"), std::string::npos) << a.log();
    EXPECT_NE(a.log().find(why), std::string::npos) << why;
  }
  EXPECT_EQ(slurp(a.tmp.path() / "elsewhere"), "someone's program");
  EXPECT_TRUE(fs::is_symlink(a.old));
  EXPECT_EQ(slurp(a.own), "new build");
  EXPECT_TRUE(a.started.empty());
}

TEST(Adopt, AFailedMoveInPutsTheOldFileBack) {
  Adoption a;
  a.own = a.tmp.path() / "new" / "missing";  // the own file cannot be moved
  write_exe(a.old, "old build");
  EXPECT_FALSE(adopt(a.data, a.old, a.seams()));
  EXPECT_EQ(a.count("adopt: cannot move into " + a.old.string() + ": "), 1u) << a.log();
  EXPECT_EQ(slurp(a.old), "old build");
  EXPECT_FALSE(fs::exists(a.aside));
}

TEST(Adopt, AFailedStartIsLoggedAndTheMoveStays) {
  Adoption a;
  write_exe(a.own, "new build");
  write_exe(a.old, "old build");
  a.start_result = fail("Permission denied");
  EXPECT_FALSE(adopt(a.data, a.old, a.seams()));
  EXPECT_EQ(a.count("adopt: start " + a.old.string() + ": Permission denied"), 1u) << a.log();
  EXPECT_EQ(slurp(a.old), "new build");
}
