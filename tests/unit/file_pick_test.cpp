/*
 * Checks the file pickers: how an extension becomes a filter, how the chosen path becomes a JSON
 * answer, and which folder a dialog opens in. The direct tests use FakeApp, which answers a dialog
 * inside the call and records the request, so a picker returns at once and its request is examined
 * afterwards. The dispatcher test uses ManualDialogApp, which holds back both posted work and the
 * answer, to make the waiting visible.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <condition_variable>
#include <mutex>

#include "desktop/file_pick.hpp"
#include "fake_app.hpp"
#include "shell/commands.hpp"

using namespace hv;
namespace fs = std::filesystem;
using Kind = FileDialogRequest::Kind;

// Leading dots are dropped while inner dots and letter case stay: "..tar.gz" gives "tar.gz" and
// "Mp3" stays "Mp3". The label is the extension in capitals, beyond ASCII too, as the ё row shows.
TEST(FilePick, ExtensionAndFilterLabel) {
  struct Case {
    const char* ext;
    const char* e;
    const char* label;
  } cases[] = {
      {".json", "json", "JSON"}, {"zip", "zip", "ZIP"},   {"..tar.gz", "tar.gz", "TAR.GZ"},
      {"ёж", "ёж", "ЁЖ"},        {"ǆx", "ǆx", "ǄX"},     {"Mp3", "Mp3", "MP3"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dialog_ext(c.ext), c.e) << c.ext;
    EXPECT_EQ(dialog_label(dialog_ext(c.ext)), c.label) << c.ext;
  }

  FakeApp app;
  app.dialog_answer = fs::path("/home/u/data.json");
  EXPECT_EQ(pick_open(app, "Open", ".json"), json("/home/u/data.json"));
  EXPECT_EQ(pick_open(app, "Open", "..."), json("/home/u/data.json"));  // no extension left: no filter
  auto asked = app.dialogs();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].kind, Kind::Open);
  EXPECT_EQ(asked[0].title, "Open");
  EXPECT_EQ(asked[0].filter_label, "JSON");
  EXPECT_EQ(asked[0].filter_ext, "json");
  EXPECT_EQ(asked[1].filter_label, "");
}

TEST(FilePick, SaveAnswerCarriesTheExtension) {
  // An ending counts as present whatever its case, so backup.ZIP stays; a different ending or a
  // lone final dot gives way to .zip. Only the last name is searched: .hidden has no ending, and
  // the dot in v1.2 belongs to a folder. With "" or "../x" as the extension the chosen path comes
  // back unchanged.
  struct Case {
    const char* chosen;
    const char* ext;
    const char* answer;
  } cases[] = {
      {"/d/backup.ZIP", "zip", "/d/backup.ZIP"},
      {"/d/backup.zip", ".zip", "/d/backup.zip"},
      {"/d/backup.txt", "zip", "/d/backup.zip"},
      {"/d/backup", "zip", "/d/backup.zip"},
      {"/d/backup.", "zip", "/d/backup.zip"},
      {"/d/.hidden", "zip", "/d/.hidden.zip"},
      {"/d/v1.2/backup", "zip", "/d/v1.2/backup.zip"},
      {"/d/backup.tar.gz", "gz", "/d/backup.tar.gz"},
      {"/d/backup.txt", "", "/d/backup.txt"},
      {"/d/backup.txt", "../x", "/d/backup.txt"},
  };
  for (const auto& c : cases) {
    FakeApp app;
    app.dialog_answer = fs::path(c.chosen);
    EXPECT_EQ(pick_save(app, "Save", "backup.zip", c.ext), json(c.answer)) << c.chosen << " " << c.ext;
    auto asked = app.dialogs();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].kind, Kind::Save);
    EXPECT_EQ(asked[0].default_name, "backup.zip");
  }
}

TEST(FilePick, CancelledDialogsAnswerNullAndPathsAreText) {
  FakeApp cancel;
  EXPECT_EQ(pick_open(cancel, "t", "json"), json(nullptr));
  EXPECT_EQ(pick_save(cancel, "t", "n", "zip"), json(nullptr));
  EXPECT_EQ(pick_png(cancel, "t"), json(nullptr));
  EXPECT_EQ(pick_folder(cancel, "t"), json(nullptr));
  auto asked = cancel.dialogs();
  ASSERT_EQ(asked.size(), 4u);
  EXPECT_EQ(asked[2].filter_label, "PNG");
  EXPECT_EQ(asked[2].filter_ext, "png");
  EXPECT_EQ(asked[3].kind, Kind::Folder);
  EXPECT_EQ(asked[3].filter_label, "");

  FakeApp odd;
  // Bytes ff and fe cannot occur in UTF-8, which JSON text needs, so each becomes the replacement
  // character U+FFFD, ef bf bd.
  odd.dialog_answer = fs::path("/home/u/\xff\xfe-pic.png");
  EXPECT_EQ(pick_png(odd, "t"), json("/home/u/\xEF\xBF\xBD\xEF\xBF\xBD-pic.png"));
}

TEST(FilePick, DialogsOpenInTheHomeFolderThenInTheLastFolderUsed) {
  const fs::path root = fs::temp_directory_path() / ("hv-pick-" + std::to_string(::getpid()));
  fs::create_directories(root / "home" / "skins");
  const char* had = std::getenv("HOME");
  // Copied before setenv, which may invalidate the pointer getenv returned.
  const std::string saved = had ? had : "";
  ::setenv("HOME", (root / "home").c_str(), 1);

  FakeApp app;
  // Whatever an earlier dialog left, a folder that is gone is not offered again.
  app.dialog_answer = fs::path("/no/such/folder/pic.png");
  pick_png(app, "t");
  app.dialog_answer = root / "home" / "skins" / "pic.png";
  pick_png(app, "t");
  pick_save(app, "t", "backup.zip", "zip");
  app.dialog_answer = root / "home";
  // This answer is itself a folder and is remembered as it is, not by its parent, so the next
  // dialog starts in home.
  pick_folder(app, "t");
  app.dialog_answer = root / "home" / "notes.json";
  pick_open(app, "t", "json");
  FakeApp cancelled;
  pick_open(cancelled, "t", "json");  // a cancelled dialog changes nothing

  auto asked = app.dialogs();
  ASSERT_EQ(asked.size(), 5u);
  // The first dialog's start goes unchecked, as it depends on earlier tests. This one falls back
  // to HOME because /no/such/folder does not exist.
  EXPECT_EQ(asked[1].start_folder, root / "home");
  EXPECT_EQ(asked[2].start_folder, root / "home" / "skins");
  EXPECT_EQ(asked[3].start_folder, root / "home" / "skins");
  EXPECT_EQ(asked[4].start_folder, root / "home");
  EXPECT_EQ(cancelled.dialogs().at(0).start_folder, root / "home");

  if (had) ::setenv("HOME", saved.c_str(), 1);
  else ::unsetenv("HOME");
  std::error_code ec;
  fs::remove_all(root, ec);
}

namespace {

// Answers dialogs only when the test says so, from the "main thread" (the test's own).
class ManualDialogApp : public FakeApp {
 public:
  // Unlike FakeApp, which runs the work in the caller, this queues it until the test calls
  // run_posted, and wakes a run_posted that is already waiting.
  void post(std::function<void()> fn) override {
    std::lock_guard lock(mu);
    posted.push_back(std::move(fn));
    cv.notify_all();
  }
  // Keeps the callback without calling it, so the dialog stays open until the test calls pending.
  void file_dialog(FileDialogRequest, FileDialogDone done) override { pending = std::move(done); }
  // Runs what was posted, as the main loop would.
  bool run_posted() {
    std::unique_lock lock(mu);
    if (!cv.wait_for(lock, std::chrono::seconds(5), [&] { return !posted.empty(); })) return false;
    // The list is taken out and the lock released before anything runs, because a function that
    // posts again would otherwise lock mu twice on one thread.
    auto fns = std::move(posted);
    posted.clear();
    lock.unlock();
    for (auto& fn : fns) fn();
    return true;
  }
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::function<void()>> posted;
  FileDialogDone pending;
};

}  // namespace

// The command's task waits on a worker while the dialog is shown on the main thread, which
// stays free until the dialog answers.
TEST(FilePick, DialogCommandWaitsOffTheMainThread) {
  CommandRegistry registry;
  register_shell_commands(registry);
  auto shell = std::make_shared<Shell>();
  CommandDispatcher dispatcher(registry, [&] { return shell; });
  ManualDialogApp app;
  auto reply = std::make_shared<CapturedReply>();
  // Has to return while the dialog is still unanswered: this same thread goes on to run the posted
  // work and to give the answer.
  dispatcher.dispatch(app, Invocation{"pick_folder", {{"title", "Choose"}}, reply});
  ASSERT_TRUE(app.run_posted());  // the dialog is opened from the main loop
  ASSERT_TRUE(app.pending);
  EXPECT_FALSE(reply->wait(std::chrono::milliseconds(50)).has_value());
  app.pending(fs::path("/home/u/clients"));
  auto answer = reply->wait(std::chrono::seconds(5));
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->value(), json("/home/u/clients"));
}
