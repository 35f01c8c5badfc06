// The webview runtime check: when it asks, what it runs from the channel, and how a start
// without the runtime ends.
#include <gtest/gtest.h>

#include "common/file_read.hpp"
#include "shell/run_marker.hpp"
#include "shell/webview_check.hpp"
#include "unit_tmp.hpp"

using namespace hv;
namespace fs = std::filesystem;

namespace {

// A scripted surrounding for webview2_step: some fields hold the answers it will get, others
// record what it did. By default the runtime is present, the user says no and the channel cannot
// be reached. The counters and the data folder carry over between steps, so every case builds its
// own Check.
struct Check {
  UnitTmp tmp;
  fs::path data = tmp.path() / "data";
  // The last answer repeats once the list runs out. {nullopt, "2.44.3"} means missing at the first
  // look and present at each later one.
  std::vector<std::optional<std::string>> versions{std::string("2.44.3")};  // one answer per call
  std::size_t version_calls = 0;
  std::vector<bool> answers{false};
  std::vector<std::pair<std::string, MessageBoxKind>> boxes;
  Result<Manifest> manifest = fail("connection refused");
  Status download_result;
  std::vector<std::string> ran_args;
  Result<ExitStatus> run_result = ExitStatus{0, 0};
  bool installer_seen = false;
  std::vector<std::string> args{"halvoren"};
  std::map<std::string, std::string> env;

  Check() { fs::create_directories(data / "telemetry"); }

  // Builds the seams from the current fields on each call, so a test sets the fields first and
  // then steps.
  bool step() {
    WebviewSeams s;
    s.version = [this] {
      auto v = versions[std::min(version_calls, versions.size() - 1)];
      ++version_calls;
      return v;
    };
    s.box = [this](std::string_view text, MessageBoxKind kind) {
      boxes.emplace_back(std::string(text), kind);
      // The box is recorded before its answer is picked, so the first box reads index 1 - 1 = 0.
      // Later boxes reuse the last answer.
      return answers[std::min(boxes.size() - 1, answers.size() - 1)];
    };
    s.manifest = [this](const std::string&) { return manifest; };
    s.download = [this](const Manifest&, const FileRef&, const fs::path& target) -> Status {
      // A failing download returns before the file is written. A successful one leaves a real
      // file, so the tests can see whether it is there for the run and removed afterwards.
      if (!download_result) return download_result;
      write_text_file(target, "#!/bin/sh\n");
      return {};
    };
    s.run = [this](const fs::path& program, const std::vector<std::string>& a) {
      // Looked up during the run, since the step may delete the file before the test can check.
      installer_seen = fs::exists(program);
      ran_args = a;
      return run_result;
    };
    EnvLookup lookup = [this](const char* name) -> std::optional<std::string> {
      // A variable that is set but empty gives an empty string, not nullopt. The switch test
      // relies on this: its empty value must still count as set.
      auto it = env.find(name);
      if (it == env.end()) return std::nullopt;
      return it->second;
    };
    return webview2_step(data, tmp.path(), args, lookup, s);
  }
  // A missing file reads as empty text, so comparing with "" also covers the case where nothing
  // was logged at all.
  std::string log() { return file_read(data / "logs" / "shell.log").value_or(""); }
  std::string spool() { return file_read(data / "telemetry" / "spool.jsonl").value_or(""); }
};

// A manifest whose only installer is filed under linux-x86_64, the platform key these tests need.
// The hash and size are filler, as the download seam above ignores them.
Manifest with_installer(std::vector<std::string> args) {
  Manifest m;
  FilesEntry entry;
  entry.files["linux-x86_64"] = FileRef{"setup", std::string(64, 'a'), 10, std::move(args)};
  m.webview2 = entry;
  return m;
}

}  // namespace

TEST(WebviewCheck, PresentWithoutTheSwitchAsksNothing) {
  Check c;
  EXPECT_TRUE(c.step());
  EXPECT_TRUE(c.boxes.empty());
  EXPECT_EQ(c.log(), "");
}

TEST(WebviewCheck, TheSwitchAsksAndNoEndsTheStartWithoutAMarker) {
  // The argument and the variable are two ways to the same switch, and the log line expected below
  // names the variable for both.
  for (bool by_argument : {false, true}) {
    Check c;
    if (by_argument)
      c.args.push_back("--test-webview2");
    else
      c.env["HV_WEBVIEW2_TEST"] = "";
    // Written beforehand so that its absence at the end proves the step removed it, and not merely
    // that it never existed.
    running_mark(c.data);
    EXPECT_FALSE(c.step());
    ASSERT_EQ(c.boxes.size(), 1u);
    EXPECT_EQ(c.boxes[0].first, kWebviewQuestionRu);
    EXPECT_EQ(c.boxes[0].second, MessageBoxKind::Question);
    EXPECT_NE(c.log().find("WebView2 2.44.3 present, HV_WEBVIEW2_TEST set"), std::string::npos) << c.log();
    EXPECT_NE(c.spool().find(R"("kind":"webview.fail")"), std::string::npos) << c.spool();
    EXPECT_NE(c.spool().find(R"({"error":"WebView2 is missing and was not installed"})"), std::string::npos) << c.spool();
    EXPECT_FALSE(fs::exists(run_marker_path(c.data)));
  }
}

TEST(WebviewCheck, YesRunsTheChannelsInstallerWithItsArguments) {
  // An empty argument list in the manifest falls back to "/install". A list that is given replaces
  // the default and is not added to it.
  struct Case {
    std::vector<std::string> manifest_args, expected;
  } cases[] = {{{}, {"/install"}}, {{"--quiet", "--user"}, {"--quiet", "--user"}}};
  for (const auto& k : cases) {
    Check c;
    c.env["HV_WEBVIEW2_TEST"] = "1";
    c.answers = {true};
    c.manifest = with_installer(k.manifest_args);
    // A nonzero exit code is only logged. The version asked for afterwards decides the outcome,
    // and here it is still found.
    c.run_result = ExitStatus{3, 0};
    EXPECT_TRUE(c.step());
    EXPECT_TRUE(c.installer_seen);
    EXPECT_EQ(c.ran_args, k.expected);
    EXPECT_NE(c.log().find("WebView2 installer exited: exit code: 3"), std::string::npos) << c.log();
    EXPECT_NE(c.log().find("WebView2 2.44.3 ready"), std::string::npos) << c.log();
    // The installer was there for the run and is deleted after it, even though it exited with 3.
    EXPECT_FALSE(fs::exists(c.data / "downloads" / kWebviewInstallerFile));
    EXPECT_EQ(c.spool(), "");
  }
}

TEST(WebviewCheck, AFailedInstallShowsTheFailureBoxWhenTheRuntimeIsStillMissing) {
  // Each row breaks one stage further on: fetching the manifest, finding the installer entry,
  // downloading, running. The values for stages after the break are placeholders that play no
  // part.
  struct Case {
    Result<Manifest> manifest;
    Status download;
    Result<ExitStatus> run;
    std::string logged;
    // Only an installer that could not be started leaves its file behind. In the earlier rows no
    // file was ever written.
    bool file_stays;
  } cases[] = {
      {fail("manifest: bad signature"), {}, ExitStatus{0, 0}, "WebView2 install failed: manifest: bad signature", false},
      {Manifest{}, {}, ExitStatus{0, 0}, "WebView2 install failed: the channel has no WebView2 installer", false},
      {with_installer({}), fail("size mismatch"), ExitStatus{0, 0}, "WebView2 install failed: size mismatch", false},
      {with_installer({}), {}, fail("Exec format error"), "WebView2 install failed: installer: Exec format error", true},
  };
  for (const auto& k : cases) {
    Check c;
    // The single answer repeats, so the runtime is also missing when it is looked for after the
    // failed install.
    c.versions = {std::nullopt};
    c.answers = {true};
    c.manifest = k.manifest;
    c.download_result = k.download;
    c.run_result = k.run;
    EXPECT_FALSE(c.step());
    EXPECT_NE(c.log().find("WebView2 is not installed"), std::string::npos);
    EXPECT_NE(c.log().find(k.logged), std::string::npos) << c.log();
    // The question comes first and the error box second, which is why the text and kind are
    // checked at index 1.
    ASSERT_EQ(c.boxes.size(), 2u);
    EXPECT_EQ(c.boxes[1].second, MessageBoxKind::Error);
    EXPECT_EQ(c.boxes[1].first, webview_texts(c.data).failure);
    EXPECT_NE(c.spool().find("webview.fail"), std::string::npos);
    EXPECT_EQ(fs::exists(c.data / "downloads" / kWebviewInstallerFile), k.file_stays);
  }
}

TEST(WebviewCheck, AnInstallThatReportsAFailureButWorkedGoesOn) {
  Check c;
  // Missing before the install and present after it. The exit code of 1 must not outweigh that
  // second look.
  c.versions = {std::nullopt, std::string("2.44.3")};
  c.answers = {true};
  c.manifest = with_installer({});
  c.run_result = ExitStatus{1, 0};
  EXPECT_TRUE(c.step());
  // Just the question was shown, with no failure box after it.
  EXPECT_EQ(c.boxes.size(), 1u);
  EXPECT_NE(c.log().find("WebView2 installer exited: exit code: 1"), std::string::npos);
}

// On Linux the boxes name WebKitGTK and the package manager, never the Windows runtime, in the
// language the player chose in the launcher (Russian until he chose).
TEST(WebviewCheck, TheBoxesSpeakOfThisSystemInThePlayersLanguage) {
  struct Case {
    const char* settings;  // nullptr: no settings file
    bool english;
  } cases[] = {{nullptr, false}, {R"({"locale":"ru"})", false}, {R"({"locale":"en"})", true}, {"not json", false}};
  // A missing file, an unreadable one and "ru" all lead to Russian; "en" is the one row that
  // switches.
  for (const auto& k : cases) {
    Check c;
    if (k.settings) write_text_file(c.data / "settings.json", k.settings);
    // Missing throughout, with a user who agrees and a manifest that fails by default, so one step
    // shows both the question and the failure text.
    c.versions = {std::nullopt};
    c.answers = {true};
    EXPECT_FALSE(c.step());
    ASSERT_EQ(c.boxes.size(), 2u);
    const std::string& question = c.boxes[0].first;
    const std::string& failure = c.boxes[1].first;
    EXPECT_EQ(question, k.english ? kWebviewQuestionEn : kWebviewQuestionRu);
    for (const std::string& text : {question, failure}) {
      for (const char* foreign : {"Windows", "Microsoft", "WebView2"}) EXPECT_EQ(text.find(foreign), std::string::npos) << text;
      EXPECT_NE(text.find("WebKitGTK"), std::string::npos) << text;
    }
    EXPECT_NE(failure.find(k.english ? "package manager" : "менеджером пакетов"), std::string::npos) << failure;
    EXPECT_NE(failure.find("libwebkit2gtk-4.1-0"), std::string::npos) << failure;
  }
}
