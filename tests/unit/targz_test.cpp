// Unpacking runtime and interface archives: what is kept, and every way an archive may try to
// reach outside its folder. Each hostile archive is made here and named for its threat.
#include "common/targz.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <deque>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "support/tar_writer.hpp"
#include "unit_tmp.hpp"

namespace hv {
namespace {

namespace fs = std::filesystem;
using test::tar_dir;
using test::tar_file;
using test::tar_hardlink;
using test::tar_symlink;
using test::TarEntry;

// Uses lstat, so a link answers for itself and not for its target. The result includes the file
// type bits; callers mask it with 0777 or 07777.
mode_t mode_of(const fs::path& p) {
  struct stat st{};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode;
}

// Every path below the folder, links not followed.
std::set<std::string> tree(const fs::path& root) {
  // With the error_code form a missing folder gives an empty set instead of an exception.
  std::set<std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    out.insert(fs::relative(it->path(), root).string());
  return out;
}

// Where a path really leads: every link on the way is followed as the system would, also when
// the end does not exist (fs::weakly_canonical stops at a dangling link).
fs::path resolve(const fs::path& path) {
  std::deque<std::string> todo;
  for (const auto& part : fs::absolute(path)) todo.push_back(part.string());
  fs::path done = "/";
  for (int links = 0; !todo.empty();) {
    const std::string part = todo.front();
    todo.pop_front();
    if (part == "/" || part.empty() || part == ".") continue;
    if (part == "..") {
      // done has no unresolved links left, so its parent is the real parent folder, as the system
      // would see it.
      done = done.parent_path();
      continue;
    }
    const fs::path next = done / part;
    // After 40 links a further one is treated as a plain name, so a cycle of links ends.
    if (!fs::is_symlink(next) || ++links > 40) {
      done = next;
      continue;
    }
    const fs::path target = fs::read_symlink(next);
    // An absolute target starts again at the root; a relative one goes on from done, the folder
    // that holds the link.
    if (target.is_absolute()) done = "/";
    std::vector<std::string> parts;
    for (const auto& t : target) parts.push_back(t.string());
    // The target's parts go to the front, so they are walked before what followed the link in the
    // path.
    todo.insert(todo.begin(), parts.begin(), parts.end());
  }
  return done;
}

// Keeps the archive, the target folder and an "outside" folder side by side in one temporary
// folder, so "../outside" from the target reaches the victim file. The target is not created here;
// unpacking has to make it.
class TarGz : public ::testing::Test {
 protected:
  TarGz() { fresh_outside(); }
  void fresh_outside() {
    std::error_code ec;
    fs::remove_all(outside(), ec);
    fs::create_directories(outside());
    // The temporary stream closes at the end of the statement, so the content is on disk before
    // any unpack.
    std::ofstream(victim()) << "original";
  }
  fs::path archive() const { return tmp_.path() / "a.tar.gz"; }
  fs::path target() const { return tmp_.path() / "target"; }
  fs::path outside() const { return tmp_.path() / "outside"; }
  fs::path victim() const { return outside() / "victim"; }

  Status unpack(const std::vector<TarEntry>& entries) {
    test::write_targz(archive(), entries);
    return targz_unpack(archive(), target());
  }

  UnitTmp tmp_;
};

TEST_F(TarGz, KeepsFilesFoldersInsideLinksTimesAndTheExecutableBit) {
  // No entry is given for bin, legal or lib, so missing parent folders must be made. The hard link
  // names "jdk-21.0.2/release" while the file was stored with a leading "./", so both spellings
  // must reach the same file.
  ASSERT_TRUE(unpack({
      tar_dir("jdk-21.0.2/"),
      tar_file("jdk-21.0.2/bin/java", "#!/bin/sh\n", 0755),
      tar_file("./jdk-21.0.2/release", "JAVA_VERSION=\"21.0.2\"\n"),
      tar_file("jdk-21.0.2/legal/java.base/LICENSE", "license"),
      tar_symlink("jdk-21.0.2/legal/java.xml/LICENSE", "../java.base/LICENSE"),
      tar_hardlink("jdk-21.0.2/lib/release-copy", "jdk-21.0.2/release"),
  }));
  const fs::path home = target() / "jdk-21.0.2";
  EXPECT_EQ(mode_of(home / "bin" / "java") & 0777, 0755u);
  EXPECT_EQ(slurp(home / "release"), "JAVA_VERSION=\"21.0.2\"\n");
  // The file clock may count from another epoch than the system clock, so the expected time is
  // converted before comparing.
  EXPECT_EQ(fs::last_write_time(home / "bin" / "java").time_since_epoch(),
            (fs::file_time_type::clock::from_sys(std::chrono::system_clock::from_time_t(1'700'000'000)))
                .time_since_epoch());
  EXPECT_TRUE(fs::is_symlink(home / "legal" / "java.xml" / "LICENSE"));
  EXPECT_EQ(slurp(home / "legal" / "java.xml" / "LICENSE"), "license");
  // Compares file identity, not content: a copy would fail here.
  EXPECT_TRUE(fs::equivalent(home / "lib" / "release-copy", home / "release"));

  // A second archive over the first overwrites.
  ASSERT_TRUE(unpack({tar_file("jdk-21.0.2/release", "JAVA_VERSION=\"21.0.3\"\n")}));
  EXPECT_EQ(slurp(home / "release"), "JAVA_VERSION=\"21.0.3\"\n");
}

TEST_F(TarGz, SetuidSetgidStickyAndForeignWriteBitsAreDropped) {
  ASSERT_TRUE(unpack({
      tar_file("suid", "x", 04755),
      tar_file("sgid-world-writable", "x", 02777),
      tar_dir("sticky-dir", 01777),
      tar_file("read-only", "x", 0444),
  }));
  // Whatever the archive says, files end as 0755 or 0644: 02777 loses setgid and the write bits of
  // group and others, and 0444 gains owner write.
  EXPECT_EQ(mode_of(target() / "suid") & 07777, 0755u);
  EXPECT_EQ(mode_of(target() / "sgid-world-writable") & 07777, 0755u);
  EXPECT_EQ(mode_of(target() / "sticky-dir") & 07777, 0755u);
  // The owner can always write what was unpacked, so it can be replaced and removed later.
  EXPECT_EQ(mode_of(target() / "read-only") & 07777, 0644u);
}

TEST_F(TarGz, EntriesThatWouldLeaveTheFolderWriteNothingOutsideIt) {
  const std::string abs_outside = outside().string();
  // Two cases defeat a check on the text alone. "root/../outside" looks like d/outside, but d/root
  // leads to the target folder, so ".." then steps above it. "../../outside" stays inside when
  // read from a/b, but the same link under the name h at the top climbs two levels out.
  struct Case {
    std::string threat;
    std::vector<TarEntry> entries;
  } cases[] = {
      {"dot-dot entry", {tar_file("../outside/dotdot", "x"), tar_file("a/../../outside/dotdot2", "x")}},
      {"absolute path", {tar_file(abs_outside + "/absolute", "x")}},
      {"absolute symlink, then a file written through it",
       {tar_symlink("out", abs_outside), tar_file("out/through", "x")}},
      {"relative symlink climbing out, then a file written through it",
       {tar_dir("d/"), tar_symlink("d/up", "../../outside"), tar_file("d/up/through", "x")}},
      {"symlink that climbs through another link",
       {tar_dir("d/"), tar_symlink("d/root", ".."), tar_symlink("d/l", "root/../outside"),
        tar_file("d/l/through", "x")}},
      {"hard link out by dot-dot, then data written through it",
       {tar_hardlink("hl", "../outside/victim"), tar_file("hl", "pwned"),
        tar_hardlink("hl-data", "../outside/victim", "pwned")}},
      {"hard link out by absolute path, then data written through it",
       {tar_hardlink("hl", abs_outside + "/victim"), tar_file("hl", "pwned"),
        tar_hardlink("hl-data", abs_outside + "/victim", "pwned")}},
      {"hard link to a link, moving its target up",
       {tar_dir("a/b/"), tar_symlink("a/b/s", "../../outside"), tar_hardlink("h", "a/b/s")}},
      {"named pipe (no devices, pipes or sockets are made)", {{TarEntry::Kind::fifo, "pipe"}}},
  };
  for (auto& k : cases) {
    SCOPED_TRACE(k.threat);
    std::error_code ec;
    fs::remove_all(target(), ec);
    fresh_outside();
    // The good entry comes last, so it is found only if the refused entries before it did not stop
    // the unpack.
    k.entries.push_back(tar_file("ok.txt", "kept"));
    ASSERT_TRUE(unpack(k.entries));

    EXPECT_EQ(slurp(target() / "ok.txt"), "kept");  // the rest of the archive is unpacked
    EXPECT_EQ(tree(outside()), std::set<std::string>{"victim"});
    EXPECT_EQ(slurp(victim()), "original");
    // A hard link made to the victim would change neither its content nor the folder listing, but
    // would raise this count to 2.
    EXPECT_EQ(fs::hard_link_count(victim()), 1u);
    EXPECT_FALSE(fs::exists(fs::symlink_status(target() / "pipe")));
    // No link left in the folder leads out of it.
    const fs::path root = fs::canonical(target());
    // The root was made canonical because resolve follows every link on the way, including any
    // above the temporary folder; the prefix test needs both sides in that form.
    for (const auto& rel : tree(target())) {
      const fs::path p = target() / rel;
      if (!fs::is_symlink(p)) continue;
      const std::string resolved = resolve(p).string();
      EXPECT_EQ(resolved.rfind(root.string(), 0), 0u) << rel << " -> " << resolved;
    }
  }
}

TEST_F(TarGz, FailuresAnswerTheSystemTextOrNameTheArchive) {
  // An archive that can't be opened answers the bare system text; the failures below carry the
  // "unpack <archive>: " prefix instead.
  EXPECT_EQ(targz_unpack(tmp_.path() / "missing.tar.gz", target()).error(), "No such file or directory");

  // Starts with gzip's two magic bytes followed by junk, so the file opens but can't be read as an
  // archive.
  std::ofstream(archive(), std::ios::binary) << "\x1f\x8b this is not gzip data at all";
  auto corrupt = targz_unpack(archive(), target());
  ASSERT_FALSE(corrupt);
  EXPECT_EQ(corrupt.error().rfind("unpack " + archive().string() + ": ", 0), 0u) << corrupt.error();

  // A folder with content where a file must go: the write fails and the unpack says so.
  fs::create_directories(target() / "bin" / "java");
  // The file inside keeps the folder from being removed as an empty one to make room for the new
  // file.
  std::ofstream(target() / "bin" / "java" / "keep") << "a file";
  test::write_targz(archive(), {tar_file("bin/java", "x", 0755)});
  auto blocked = targz_unpack(archive(), target());
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().rfind("unpack " + archive().string() + ": ", 0), 0u) << blocked.error();
}

// The depth is how many folders the link lies below the root. Up to that many leading ".." are
// allowed: "../x" at depth 1 passes, "../../x" does not. A ".." after a name is refused even when
// it looks harmless, as "a/../b" at depth 5, because "a" may itself be a link. Empty and absolute
// targets are refused too.
TEST(SymlinkTarget, StaysInsideOnlyWithLeadingUpsWithinItsDepth) {
  struct Case {
    std::string target;
    std::size_t depth;
    bool inside;
  } cases[] = {
      {"sibling", 0, true},          {"./a/b", 0, true},      {"../x", 1, true},
      {"../../x", 1, false},         {"..", 1, true},         {"..", 0, false},
      {"a/../b", 5, false},          {"/etc/passwd", 9, false}, {"", 3, false},
      {"../a/./b", 1, true},         {"a/..", 3, false},
  };
  for (const auto& k : cases) EXPECT_EQ(symlink_target_stays_inside(k.target, k.depth), k.inside) << k.target;
}

}  // namespace
}  // namespace hv
