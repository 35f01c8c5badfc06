// The Java runtime from a signed loopback channel: download, unpack, placement as "jre", and each
// failure with its log line and code.
#include "core/java_download.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "core/java_find.hpp"
#include "core_test_support.hpp"
#include "fake_app.hpp"
#include "platform/exe_path.hpp"
#include "support/signed_channel.hpp"
#include "support/tar_writer.hpp"
#include "unit_tmp.hpp"

namespace hv {
namespace {

namespace fs = std::filesystem;
using test::tar_dir;
using test::tar_file;

// Both fields matter to java_home_check: it takes the major from JAVA_VERSION and refuses a home
// whose OS_ARCH it does not accept.
std::string release_text(std::string_view version) {
  return "IMPLEMENTOR=\"Test\"\nJAVA_VERSION=\"" + std::string(version) + "\"\nOS_ARCH=\"x86_64\"\n";
}

// Puts an installed runtime straight on disk, without an archive. The marker is a file that the
// archives built by runtime() do not hold, so finding it in "jre" after a run means the old folder
// was kept, and missing it means the folder was replaced.
void write_home(const fs::path& home, std::string_view version, std::string_view marker = {}) {
  fs::create_directories(home / "bin");
  std::ofstream(home / "release") << release_text(version);
  std::ofstream(home / "bin" / "java") << "#!/bin/sh\n";
  fs::permissions(home / "bin" / "java", fs::perms::owner_all);
  if (!marker.empty()) std::ofstream(home / "marker") << marker;
}

class JavaDownload : public ::testing::Test {
 protected:
  const fs::path& data() const { return cs_.shell->data_dir; }
  // java_download runs inside the test process, so the pid of this process gives the same
  // temporary paths it works with. The "not an archive" case expects exactly this archive path in
  // the log.
  JavaDownloadPaths paths() const { return java_download_paths(data(), current_pid()); }

  // A runtime archive as vendors ship it: one top folder named after the runtime.
  std::string runtime(std::string_view version, bool with_java = true) {
    // One scratch file serves each call and is overwritten. That is harmless, because the bytes
    // are returned as a string and the file is not needed afterwards.
    const fs::path archive = cs_.tmp.path() / "built.tar.gz";
    std::vector<test::TarEntry> entries{tar_dir("jdk-" + std::string(version) + "/"),
                                        tar_file("jdk-" + std::string(version) + "/release", release_text(version))};
    // Mode 0755 is what the owner-execute test after unpacking looks for. Without this entry the
    // archive still has a readable release file, so a failure can only come from the absent
    // bin/java.
    if (with_java) entries.push_back(tar_file("jdk-" + std::string(version) + "/bin/java", "#!/bin/sh\n", 0755));
    test::write_targz(archive, entries);
    return slurp(archive);
  }

  // The manifest's version stays 21.0.2 whatever the archive's release file says. The minMajor
  // case depends on that: the entry promises 21.0.2 while the archive holds 17.0.9.
  json java_entry(const std::string& archive, std::uint32_t min_major = 21, const std::string& key = "linux-x86_64") {
    return json{{"version", "21.0.2"}, {"minMajor", min_major}, {"files", {{key, channel_.file("jre.tar.gz", archive)}}}};
  }

  // The injected sleep notes each wait and returns at once, so retries cost no real time and their
  // lengths can be compared.
  Result<fs::path> run() {
    ChannelAccess access{channel_.manifest_url(), channel_.key_hex(), shell_log_closure_ref(*cs_.shell)};
    return java_download(*app_, *cs_.shell, access, [this](std::chrono::milliseconds d) { sleeps_.push_back(d.count()); });
  }

  std::vector<std::string> statuses() const {
    std::vector<std::string> keys;
    for (const auto& s : app_->payloads("shell-status")) keys.push_back(s["key"]);
    return keys;
  }

  test::CoreShell cs_;
  test::SignedChannel channel_;
  // Held by pointer so that the failure table can swap in a new FakeApp for each case and drop the
  // payloads of the previous one.
  std::unique_ptr<FakeApp> app_ = std::make_unique<FakeApp>();
  std::vector<long> sleeps_;
};

TEST_F(JavaDownload, PlacesTheRuntimeAsJreAndLeavesNothingElse) {
  channel_.publish({{"format", 1}, {"java", java_entry(runtime("21.0.2"))}});
  auto java = run();
  ASSERT_TRUE(java) << java.error() << "\n" << cs_.log_text();
  EXPECT_EQ(*java, data() / "jre" / "bin" / "java");
  EXPECT_TRUE(java_home_check(data() / "jre", 21).valid);
  struct stat st{};
  ASSERT_EQ(::stat(java->c_str(), &st), 0);
  // The execute bit has to survive packing, unpacking and the move into "jre".
  EXPECT_TRUE(st.st_mode & S_IXUSR);

  EXPECT_FALSE(fs::exists(paths().archive));
  EXPECT_FALSE(fs::exists(paths().staging));
  EXPECT_FALSE(fs::exists(paths().aside));
  // Compares the whole list, so an additional status or a different order fails too.
  EXPECT_EQ(app_->payloads("shell-status"),
            (std::vector<json>{{{"key", "boot.downloadJava"}, {"params", {{"version", "21.0.2"}}}},
                               {{"key", "boot.unpackJava"}}}));
  const auto progress = app_->payloads("shell-progress");
  // With a single event, the first and the last would be the same one, and the two checks below
  // could not show progress from 0 to the total.
  ASSERT_GE(progress.size(), 2u);
  EXPECT_EQ(progress.front()["done"], 0);
  EXPECT_EQ(progress.back()["done"], progress.back()["total"]);
  for (const auto& p : progress) EXPECT_EQ(p["what"], "java");
  // This manifest names no shell, which the log line shows as a dash.
  EXPECT_EQ(cs_.log_count("channel: shell -, Java 21.0.2"), 1u) << cs_.log_text();
  EXPECT_EQ(cs_.log_count("downloading Java 21.0.2"), 1u);
  // The manifest is now held in the Shell.
  EXPECT_TRUE(cs_.shell->manifest.get().has_value());
}

TEST_F(JavaDownload, FailuresAnswerTheirCodeAndLogTheirReason) {
  struct Case {
    std::string name;
    // The cases share one channel, so what a case publishes has to wait until the loop reaches it.
    std::function<void()> arrange;
    std::string code;
    std::string log_prefix;  // one log line starts with this; empty: only what is listed below
    std::vector<std::string> statuses;
    // True for the two cases where unpacking started but nothing could be placed. The runtime
    // below minMajor was placed before it was refused, so its staging folder is gone.
    bool staging_left = false;
  };
  const std::string url = channel_.server.url("/ch/jre.tar.gz");
  std::vector<Case> cases = {
      {"no java entry", [&] { channel_.publish({{"format", 1}}); }, "noJava", "", {}},
      {"no file for this platform",
       [&] { channel_.publish({{"format", 1}, {"java", java_entry(runtime("21.0.2"), 21, "windows-x86_64")}}); },
       "noJava", "", {}},
      {"no manifest", [&] { channel_.server.serve("/ch/manifest.json", test::status_only(404)); }, "javaDownloadFailed",
       "channel " + channel_.manifest_url() + ": " + channel_.manifest_url() + ": HTTP 404", {}},
      {"checksum does not match",
       [&] {
         json entry = java_entry(runtime("21.0.2"));
         std::string sha = entry["files"]["linux-x86_64"]["sha256"];
         // Changes one hex digit: '0' becomes '1', any other becomes '0'. The checksum keeps its
         // length and form, so it is the comparison with the download that fails. Publishing comes
         // afterwards, so the manifest carries the changed value.
         sha[0] = sha[0] == '0' ? '1' : '0';
         entry["files"]["linux-x86_64"]["sha256"] = sha;
         channel_.publish({{"format", 1}, {"java", entry}});
       },
       "javaDownloadFailed", "Java download failed: " + url + ": checksum does not match", {"boot.downloadJava"}},
      {"not an archive",
       [&] { channel_.publish({{"format", 1}, {"java", java_entry(test::random_bytes(5000))}}); },
       "javaDownloadFailed", "unpack " + paths().archive.string() + ": ", {"boot.downloadJava", "boot.unpackJava"},
       true},
      {"archive without bin/java",
       [&] { channel_.publish({{"format", 1}, {"java", java_entry(runtime("21.0.2", false))}}); },
       "javaDownloadFailed", std::string(kJavaArchiveHasNoJava), {"boot.downloadJava", "boot.unpackJava"}, true},
      {"placed runtime below minMajor",
       [&] { channel_.publish({{"format", 1}, {"java", java_entry(runtime("17.0.9"), 21)}}); }, "noJava", "",
       {"boot.downloadJava", "boot.unpackJava"}},
  };
  for (auto& k : cases) {
    SCOPED_TRACE(k.name);
    // A run leaves the manifest in the Shell. Without this reset a later case could work from the
    // manifest of an earlier one, and "no manifest" would not have to ask the channel.
    cs_.shell->manifest.set(std::nullopt);
    std::error_code ec;
    fs::remove_all(data() / "jre", ec);
    // Two cases leave this folder behind, and its path is the same for the whole process.
    fs::remove_all(paths().staging, ec);
    fs::resize_file(shell_log_path(data()), 0, ec);  // the log stays open for appending
    app_ = std::make_unique<FakeApp>();
    sleeps_.clear();
    k.arrange();

    auto java = run();
    ASSERT_FALSE(java);
    EXPECT_EQ(java.error(), k.code);
    EXPECT_EQ(statuses(), k.statuses);
    if (!k.log_prefix.empty()) {
      bool found = false;
      // Searching backwards from position 0 can match only at the start of the line, which makes
      // this a prefix test.
      for (const auto& line : cs_.log()) found |= line.rfind(k.log_prefix, 0) == 0;
      EXPECT_TRUE(found) << cs_.log_text();
    }
    EXPECT_FALSE(fs::exists(paths().archive));
    EXPECT_EQ(fs::exists(paths().staging), k.staging_left);
  }
}

TEST_F(JavaDownload, ADownloadThatFailsIsRetriedAfterTwoAndFourSeconds) {
  json entry = java_entry(runtime("21.0.2"));
  // Comes after java_entry, so this answer replaces the archive at the same path while the
  // manifest entry stays valid.
  channel_.server.serve("/ch/jre.tar.gz", test::status_only(500));
  channel_.publish({{"format", 1}, {"java", entry}});
  ASSERT_FALSE(run());
  // Three attempts have two waits between them; no wait follows the last.
  EXPECT_EQ(sleeps_, (std::vector<long>{2000, 4000}));
  EXPECT_EQ(channel_.server.hits("/ch/jre.tar.gz"), 3u);
}

TEST_F(JavaDownload, AnOlderJreIsMovedAsideReplacedAndRemoved) {
  write_home(data() / "jre", "17.0.9", "old");
  channel_.publish({{"format", 1}, {"java", java_entry(runtime("21.0.2"))}});
  ASSERT_TRUE(run()) << cs_.log_text();
  EXPECT_EQ(java_home_check(data() / "jre", 21).major, 21u);
  // The archive has no marker, so its absence shows that the old folder was swapped out and not
  // unpacked over.
  EXPECT_FALSE(fs::exists(data() / "jre" / "marker"));
  EXPECT_FALSE(fs::exists(paths().aside));
}

TEST_F(JavaDownload, LeftoversOfAnEarlierFailedBootInThisProcessAreClearedFirst) {
  // A failed placement left the aside folder with an older runtime, and a failed unpack left
  // the staging folder with a directory where the archive has its java file.
  write_home(data() / "jre", "17.0.9", "old");
  // A filled folder at this path would make a plain rename of "jre" onto it fail, so it has to be
  // removed first.
  write_home(paths().aside, "11.0.2", "stale aside");
  // The archive's bin/java is a file, which cannot be written where a folder with content stands.
  // The run succeeds only if staging is emptied before unpacking.
  fs::create_directories(paths().staging / "jdk-21.0.2" / "bin" / "java" / "stale");
  channel_.publish({{"format", 1}, {"java", java_entry(runtime("21.0.2"))}});
  auto java = run();
  ASSERT_TRUE(java) << cs_.log_text();
  EXPECT_EQ(java_home_check(data() / "jre", 21).major, 21u);
  EXPECT_TRUE(fs::is_regular_file(*java));
  EXPECT_FALSE(fs::exists(paths().staging));
  EXPECT_FALSE(fs::exists(paths().aside));
}

TEST_F(JavaDownload, AGoodJrePlacedMeanwhileByAnotherShellIsKept) {
  // 21.0.1 meets minMajor 21 but differs from the published 21.0.2. The marker shows that a good
  // enough runtime stays, even when it is not the version on offer.
  write_home(data() / "jre", "21.0.1", "theirs");
  channel_.publish({{"format", 1}, {"java", java_entry(runtime("21.0.2"))}});
  auto java = run();
  ASSERT_TRUE(java) << cs_.log_text();
  EXPECT_EQ(slurp(data() / "jre" / "marker"), "theirs");
  EXPECT_FALSE(fs::exists(paths().staging));
}

}  // namespace
}  // namespace hv
