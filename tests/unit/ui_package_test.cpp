// Interface packages in the data folder: the choice of the package to serve, installing and
// withdrawing from the channel's offer, the bad list, and pruning beside another shell.
#include <gtest/gtest.h>

#include <algorithm>

#include "channel/ui_package.hpp"
#include "platform/served_dir.hpp"
#include "ui_test_support.hpp"

using namespace hv;
namespace fs = std::filesystem;

namespace {

// Each test has its own data folder and channel. The callbacks given by apply only record, so
// retries cost no real time and their waits can be compared afterwards.
class UiPackageTest : public ::testing::Test {
 protected:
  fs::path data() const { return tmp_.path() / "data"; }
  fs::path ui() const { return ui_dir(data()); }

  // A manifest offering `version` (its archive served by the channel), or none when empty.
  Manifest offer(const std::string& version, const std::string& requires_shell = "0.5.4", bool with_index = true,
                 bool wrong_sha = false) {
    Manifest m;
    m.url = channel_.manifest_url();
    // With no version the manifest has no ui entry, which is how the tests express a channel that
    // offers no interface.
    if (version.empty()) return m;
    const std::string name = "ui-" + version + (with_index ? "" : "-x") + ".tar.gz";
    json ref = channel_.file(name, test::package_archive(tmp_.path(), version, with_index));
    FileRef file{ref["url"], ref["sha256"], ref["size"], {}};
    // Only the checksum in the manifest is replaced. The served archive stays intact, so the
    // install fails at the comparison and not in the transfer.
    if (wrong_sha) file.sha256 = std::string(64, '0');
    m.ui = UiEntry{version, requires_shell, file};
    return m;
  }
  // The served argument names the version this shell is showing, which pruning must spare; by
  // default there is none.
  void apply(const Manifest& m, std::optional<std::string> served = std::nullopt) {
    ui_package_apply(m, data(), served, [this](std::string_view l) { log_.emplace_back(l); },
                     [this](std::chrono::milliseconds d) { sleeps_.push_back(d.count()); });
  }
  // Lays out an installed package directly on disk, without the channel, so it adds nothing to
  // file_requests. Tests compare the record byte for byte, so its key order and spacing matter.
  void write_active(const std::string& version) {
    write_text_file(ui() / "active.json", R"({"requiresShell":"0.5.4","version":")" + version + "\"}");
    write_text_file(ui() / version / "index.html", "<p>" + version + "</p>");
  }

  UnitTmp tmp_;
  test::SignedChannel channel_;
  std::vector<std::string> log_;
  std::vector<long> sleeps_;
};

TEST_F(UiPackageTest, OfferNotNewerThanTheShellIsNeverInstalledAndWithdrawsTheActiveOne) {
  // An older version, the shell's own version and no offer at all must end the same way: the
  // active package is withdrawn and nothing is fetched.
  for (const std::string offered : {std::string("0.5.4"), shell_version(), std::string()}) {
    SCOPED_TRACE(offered);
    // Without a fresh folder, the withdrawn.json of the previous round could satisfy the checks of
    // this one.
    fs::remove_all(data());
    log_.clear();
    const std::string active = test::bumped(3);
    write_active(active);
    apply(offer(offered));
    EXPECT_FALSE(fs::exists(ui() / "active.json"));
    EXPECT_EQ(slurp(ui() / "withdrawn.json"), R"({"requiresShell":"0.5.4","version":")" + active + "\"}");
    EXPECT_EQ(log_, std::vector<std::string>{"interface " + active +
                                             " is no longer offered: the built-in one from the next start"});
    // An empty version would make this path the ui folder itself, which does exist, so that case
    // is left out.
    if (!offered.empty()) EXPECT_FALSE(fs::exists(ui() / offered));
  }
  EXPECT_EQ(channel_.file_requests(), 0u);
}

TEST_F(UiPackageTest, NewerOfferIsInstalledWithItsRecordAndTheArchiveRemoved) {
  const std::string v = test::bumped(1);
  // The requirement differs from the default used elsewhere, so the record below proves that the
  // value came from the offer.
  apply(offer(v, "0.5.4.1"));
  EXPECT_EQ(log_, std::vector<std::string>{"interface " + v + " downloaded"});
  EXPECT_EQ(slurp(ui() / "active.json"), R"({"requiresShell":"0.5.4.1","version":")" + v + "\"}");
  EXPECT_EQ(slurp(ui() / v / "index.html"), "<!doctype html><p>package " + v + "</p>");
  EXPECT_TRUE(fs::exists(ui() / v / "assets" / "app.js"));
  EXPECT_FALSE(fs::exists(ui() / (v + ".tar.gz")));
  auto current = ui_package_current(data());
  ASSERT_TRUE(current);
  EXPECT_EQ(current->version, v);
  EXPECT_EQ(current->folder, ui() / v);
}

TEST_F(UiPackageTest, SameVersionTwiceMakesNoRequestAndAMissingIndexReinstalls) {
  const std::string v = test::bumped(1);
  const Manifest m = offer(v);
  apply(m);
  apply(m);
  // The second apply found the version installed with its index.html, so it neither fetched the
  // archive nor logged a line.
  EXPECT_EQ(channel_.file_requests(), 1u);
  EXPECT_EQ(log_.size(), 1u);
  // active.json still names the version, but a package without index.html does not count as
  // installed. It stops being current at once, and the next apply fetches it again, taking the
  // request count from 1 to 2.
  fs::remove(ui() / v / "index.html");
  EXPECT_FALSE(ui_package_current(data()));
  apply(m);
  EXPECT_EQ(channel_.file_requests(), 2u);
  EXPECT_TRUE(ui_package_current(data()));
}

TEST_F(UiPackageTest, NeedsNewerShellKeepsTheCurrentOne) {
  const std::string old = test::bumped(1);
  write_active(old);
  const std::string v = test::bumped(3);
  // The offer is newer than both the shell and the active package, but it needs a shell newer than
  // the running one. That is no withdrawal: the active package stays current and nothing is
  // downloaded.
  apply(offer(v, test::bumped(2)));
  EXPECT_EQ(log_, std::vector<std::string>{"interface " + v + " needs shell " + test::bumped(2) +
                                           ": kept the current one"});
  EXPECT_EQ(channel_.file_requests(), 0u);
  EXPECT_EQ(ui_package_current(data())->version, old);
}

TEST_F(UiPackageTest, FailedInstallsLeaveTheChoiceAlone) {
  const std::string old = test::bumped(1);
  const std::string v = test::bumped(2);
  struct Case {
    const char* name;
    bool with_index, wrong_sha;
    std::string error;
    // Whether the downloaded archive is still there after the failure: it stays when its contents
    // lack index.html, and is gone when its checksum was wrong.
    bool archive_left;
  } cases[] = {
      {"no index.html", false, false, std::string(kNoIndexHtml), true},
      {"checksum", true, true, "checksum does not match", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(data());
    log_.clear();
    // Cleared in each round, so after the loop only the waits of the last case remain. The
    // checksum case must therefore stay last for the final check to hold.
    sleeps_.clear();
    write_active(old);
    apply(offer(v, "0.5.4", c.with_index, c.wrong_sha));
    ASSERT_EQ(log_.size(), 1u);
    EXPECT_TRUE(log_[0].starts_with("interface " + v + " not downloaded: ")) << log_[0];
    EXPECT_NE(log_[0].find(c.error), std::string::npos) << log_[0];
    EXPECT_EQ(ui_package_current(data())->version, old);
    EXPECT_FALSE(fs::exists(ui() / v));
    EXPECT_EQ(fs::exists(ui() / (v + ".tar.gz")), c.archive_left);
  }
  EXPECT_EQ(sleeps_, (std::vector<long>{2000, 4000}));  // the checksum case's three attempts
}

TEST_F(UiPackageTest, BadVersionIsNeitherServedNorInstalledAndIsWithdrawn) {
  const std::string v = test::bumped(1);
  write_active(v);
  ASSERT_TRUE(ui_package_current(data()));
  // Marking the same version twice must leave one entry in the list.
  ui_bad_mark(data(), v);
  ui_bad_mark(data(), v);
  EXPECT_EQ(slurp(ui() / "bad.json"), "[\"" + v + "\"]");
  EXPECT_FALSE(ui_package_current(data()));
  // The version is newer than the shell and still offered, yet being on the bad list is enough to
  // skip the download and withdraw the active record.
  apply(offer(v));
  EXPECT_EQ(channel_.file_requests(), 0u);
  EXPECT_TRUE(fs::exists(ui() / "withdrawn.json"));
}

TEST_F(UiPackageTest, CurrentReadsOnlyAValidRecord) {
  const std::string v = test::bumped(1);
  // The package folder is complete from the start, so in the loop only the contents of active.json
  // decide the outcome.
  write_text_file(ui() / v / "index.html", "x");
  struct Case {
    const char* active;
    bool served;
  } cases[] = {
      {"", false},
      {"not json", false},
      {"[]", false},
      {R"({"version":5})", false},
      {R"({"version":"VER"})", true},  // requiresShell missing counts as "0"
      {R"({"version":"VER","requiresShell":7})", true},
      {R"({"version":"VER","requiresShell":"NEXT"})", false},
      {R"({"version":"0.5.4"})", false},
      {R"({"version":"../VER"})", false},
  };
  for (const auto& c : cases) {
    std::string text = c.active;
    // Fills in the real versions: "../VER" becomes "../" followed by v. Each search resumes behind
    // the inserted text, so a replacement is never scanned again, and the lower-case key "version"
    // does not match VER.
    for (auto [from, to] : {std::pair{std::string("VER"), v}, std::pair{std::string("NEXT"), test::bumped(2)}})
      for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    SCOPED_TRACE(text);
    fs::remove(ui() / "active.json");
    // The empty case writes nothing and so stands for a missing record, not for an empty file.
    if (!text.empty()) write_text_file(ui() / "active.json", text);
    EXPECT_EQ(ui_package_current(data()).has_value(), c.served);
  }
  // A bad.json that is not a list blocks nothing, and the next mark replaces it with a proper
  // list.
  write_text_file(ui() / "bad.json", "{\"not\":\"a list\"}");
  write_text_file(ui() / "active.json", R"({"version":")" + v + "\"}");
  EXPECT_TRUE(ui_package_current(data()));
  ui_bad_mark(data(), v);
  EXPECT_EQ(slurp(ui() / "bad.json"), "[\"" + v + "\"]");
}

TEST_F(UiPackageTest, PruningKeepsTheNewTheServedAndWhatAnotherShellServes) {
  // The offer below is bumped(4), newer than these three, so pruning has to tell them apart by use
  // and not by version.
  const std::string served = test::bumped(1), other = test::bumped(2), stale = test::bumped(3);
  for (const auto& v : {served, other, stale}) write_text_file(ui() / v / "index.html", v);
  write_text_file(ui() / "0.1.part-99999" / "ui" / "index.html", "staging");
  write_text_file(ui() / "note.txt", "a file");
  // Holding the open directory is what marks the folder as in use. The result must stay alive
  // until after apply, or this folder would be pruned like the stale one.
  auto held = ServedDir::open(ui() / other);  // another shell on this data folder serves it
  ASSERT_TRUE(held) << held.error();
  const std::string v = test::bumped(4);
  // No ServedDir is open on the served version here, so the argument alone has to protect it.
  apply(offer(v), served);
  EXPECT_TRUE(fs::exists(ui() / v / "index.html"));
  EXPECT_TRUE(fs::exists(ui() / served / "index.html"));
  EXPECT_TRUE(fs::exists(ui() / other / "index.html"));
  EXPECT_FALSE(fs::exists(ui() / stale));
  EXPECT_FALSE(fs::exists(ui() / "0.1.part-99999"));
  EXPECT_TRUE(fs::exists(ui() / "note.txt"));
  // Empties the pointer inside the result, which lets go of the folder; only then can
  // dir_remove_unless_served delete it.
  held->reset();
  EXPECT_TRUE(dir_remove_unless_served(ui() / other));
  EXPECT_FALSE(fs::exists(ui() / other));
}

}  // namespace

namespace {

TEST_F(UiPackageTest, ReinstallOverAServedCopyLeavesItReadable) {
  const std::string v = test::bumped(1);
  const Manifest m = offer(v);
  apply(m);
  auto served = ServedDir::open(ui() / v);
  ASSERT_TRUE(served);
  // Damages the installed copy while it is held open, so the next apply must put a new one in the
  // same place without pulling the old files from under the reader.
  fs::remove(ui() / v / "index.html");
  apply(m, v);
  EXPECT_EQ(log_.back(), "interface " + v + " downloaded");
  EXPECT_TRUE(fs::exists(ui() / v / "index.html"));
  // The shell that served the damaged copy still reads it; it goes once that shell lets go.
  EXPECT_EQ((*served)->read("assets/app.js"), "console.log('" + v + "')");
  served->reset();
  // Installing another version runs the pruning again. Passing v keeps its reinstalled folder,
  // while the old copy, no longer held, has to go.
  apply(offer(test::bumped(2)), v);
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(ui())) left.push_back(e.path().filename().string());
  // A directory iterator gives entries in no fixed order, so the names are sorted before the exact
  // comparison, which would also reveal a leftover copy or archive.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{v, test::bumped(2), "active.json"}));
}

}  // namespace
