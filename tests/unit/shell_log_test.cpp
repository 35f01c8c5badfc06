#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <type_traits>

#include "common/text.hpp"
#include "shell/log.hpp"
#include "shell/log_text.hpp"
#include "unit_tmp.hpp"

namespace fs = std::filesystem;
using namespace hv;

TEST(ShellLog, RotationKeepsExactlySixteenMebibytes) {
  struct Case {
    std::uintmax_t size;
    bool rotates;
  } cases[] = {{16u * 1024 * 1024, false}, {16u * 1024 * 1024 + 1, true}, {10, false}};
  for (const auto& c : cases) {
    UnitTmp tmp;
    fs::path log = tmp.path() / "shell.log";
    { std::ofstream(log) << "x"; }
    fs::resize_file(log, c.size);
    { std::ofstream(tmp.path() / "shell.old.log") << "older"; }
    EXPECT_EQ(log_rotate(log), c.rotates) << c.size;
    EXPECT_EQ(fs::exists(log), !c.rotates) << c.size;
    EXPECT_EQ(fs::file_size(tmp.path() / "shell.old.log"), c.rotates ? c.size : 5u) << c.size;
  }
}

TEST(ShellLog, RotatingAMissingFileDoesNothing) {
  UnitTmp tmp;
  log_rotate(tmp.path() / "core.log");
  EXPECT_TRUE(fs::is_empty(tmp.path()));
  EXPECT_EQ(rotated_log_path("/d/logs/core.log"), fs::path("/d/logs/core.old.log"));
}

TEST(ShellLog, UiLineCleaning) {
  EXPECT_EQ(ui_log_line("a\r\nb"), "[ui] a  b");
  EXPECT_EQ(ui_log_line("one\ntwo\rthree"), "[ui] one two three");
  std::string cyrillic;
  for (int i = 0; i < 500; ++i) cyrillic += "ж";
  std::string line = ui_log_line(cyrillic);
  EXPECT_EQ(line.size(), 5u + 800u);
  EXPECT_TRUE(is_valid_utf8(line));
  std::string mixed = std::string(399, 'a') + "жж";
  EXPECT_EQ(ui_log_line(mixed), "[ui] " + std::string(399, 'a') + "ж");
}

TEST(ShellLog, DirectLinesCreateTheFolderAndAppend) {
  UnitTmp tmp;
  fs::path data = tmp.path() / "new-data";
  shell_log_direct(data, "first");
  shell_log_direct(data, "second");
  std::ifstream in(data / "logs" / "shell.log");
  std::string a, b;
  std::getline(in, a);
  std::getline(in, b);
  EXPECT_TRUE(a.ends_with(" first")) << a;
  EXPECT_TRUE(b.ends_with(" second")) << b;
  EXPECT_GT(std::stoull(a.substr(0, a.find(' '))), 1'700'000'000u);
}

TEST(ShellLog, ShellWithoutOpenFileWritesNothing) {
  UnitTmp tmp;
  Shell shell;
  shell.data_dir = tmp.path();
  shell_log(shell, "lost");
  EXPECT_TRUE(fs::is_empty(tmp.path()));
  shell.log_file.with([&](LogFile& f) { f.file = std::fopen((tmp.path() / "l.log").c_str(), "a"); });
  shell_log_closure_ref(shell)("kept");
  std::ifstream in(tmp.path() / "l.log");
  std::string line;
  std::getline(in, line);
  EXPECT_TRUE(line.ends_with(" kept"));
}

// The log file owns its FILE: it can move but not be copied, and only its last owner closes it.
static_assert(!std::is_copy_constructible_v<LogFile> && !std::is_copy_assignable_v<LogFile>);
static_assert(std::is_nothrow_move_constructible_v<LogFile> && std::is_nothrow_move_assignable_v<LogFile>);

TEST(ShellLog, AMovedLogFileIsClosedOnceByItsLastOwner) {
  UnitTmp tmp;
  auto fd_open = [](int fd) { return ::fcntl(fd, F_GETFD) != -1; };
  std::FILE* first = std::fopen((tmp.path() / "a.log").c_str(), "ae");
  std::FILE* second = std::fopen((tmp.path() / "b.log").c_str(), "ae");
  ASSERT_TRUE(first && second);
  const int first_fd = ::fileno(first);
  const int second_fd = ::fileno(second);
  {
    LogFile target(second);
    {
      LogFile source(first);
      LogFile moved(std::move(source));
      EXPECT_EQ(source.file, nullptr);
      target = std::move(moved);  // closes `second`, takes `first`
      EXPECT_FALSE(fd_open(second_fd));
    }
    EXPECT_TRUE(fd_open(first_fd));  // the moved-from owners closed nothing
    EXPECT_EQ(target.file, first);
  }
  EXPECT_FALSE(fd_open(first_fd));
}

TEST(ShellLog, OutsideTextCannotForgeLinesOrLeakSecrets) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"https://cdn.example/e.png", "https://cdn.example/e.png"},
      {"https://cdn.example/e.png\n1700000000 update to 9.9 done", "https://cdn.example/e.png 1700000000 update to 9.9 done"},
      {"https://cdn.example/e.png\r\nforged", "https://cdn.example/e.png  forged"},
      {"https://owner:s3cret@cdn.example/e.png", "https://cdn.example/e.png"},
      {"https://owner:p@ss@cdn.example:8443/e.png", "https://cdn.example:8443/e.png"},
      {"https://owner@cdn.example/e.png", "https://cdn.example/e.png"},
      {"https://cdn.example/e.png?token=abc&sig=def", "https://cdn.example/e.png"},
      {"https://cdn.example/e.png#frag", "https://cdn.example/e.png"},
      {"https://cdn.example/@user/e.png", "https://cdn.example/@user/e.png"},
      {"HTTP://u:p@[::1]:99/x?y", "HTTP://[::1]:99/x"},
      {"http://u:p@h", "http://h"},
      {"https://u:p@h.example/f?token=1: checksum does not match", "https://h.example/f: checksum does not match"},
      {"https://h.example/f?t=1, then https://a:b@g.example/?q.", "https://h.example/f, then https://g.example/."},
      {R"({"url":"https://a:b@h.example/x?k=v","n":1})", R"({"url":"https://h.example/x","n":1})"},
      {"channel ://odd: no scheme", "channel ://odd: no scheme"},
      {"not an address: a@b?c", "not an address: a@b?c"},
      {"bad \xff byte", "bad \xEF\xBF\xBD byte"},
  };
  for (const auto& c : cases) EXPECT_EQ(log_clean(c.in), c.out) << c.in;

  // The length cap counts characters and never cuts one; a huge text costs no huge line.
  std::string cyrillic;
  for (int i = 0; i < 500; ++i) cyrillic += "ж";
  EXPECT_EQ(log_clean(cyrillic).size(), 800u);
  const std::string huge = "https://h.example/" + std::string(1 << 20, 'a') + "?token=x";
  EXPECT_EQ(log_clean(huge), ("https://h.example/" + std::string(1 << 20, 'a')).substr(0, kLogOutsideChars));
  EXPECT_EQ(log_clean(std::string(1 << 20, '\n')), std::string(kLogOutsideChars, ' '));
}

TEST(ShellLog, ALogPastTheLimitIsRotatedWithinTheRun) {
  UnitTmp tmp;
  const fs::path log = tmp.path() / "logs" / "shell.log";
  const fs::path old = tmp.path() / "logs" / "shell.old.log";
  fs::create_directories(log.parent_path());
  { std::ofstream(old) << "an older generation\n"; }
  { std::ofstream(log) << "x"; }
  fs::resize_file(log, kLogRotateBytes - 40);
  Shell shell;
  shell.data_dir = tmp.path();
  shell.log_file.with([&](LogFile& f) { f.file = std::fopen(log.c_str(), "ae"); });

  shell_log(shell, "short");  // still within the limit
  EXPECT_EQ(slurp(old), "an older generation\n");
  shell_log(shell, "the line that crosses it");
  EXPECT_GT(fs::file_size(old), kLogRotateBytes);
  EXPECT_TRUE(slurp(old).ends_with(" the line that crosses it\n"));
  shell_log(shell, "next");
  const std::string fresh = slurp(log);
  EXPECT_TRUE(fresh.ends_with(" next\n") && fresh.find('\n') == fresh.size() - 1) << fresh;

  // Another shell of the same data folder rotated first: this one follows it to the new file and
  // leaves the rotated one alone.
  fs::resize_file(log, kLogRotateBytes + 1);
  fs::rename(log, old);
  { std::ofstream(log) << "1 the other shell's line\n"; }
  shell_log(shell, "into the old file, past the limit");
  shell_log(shell, "after");
  EXPECT_EQ(fs::file_size(old), kLogRotateBytes + 1 + log_line("into the old file, past the limit").size());
  const std::string both = slurp(log);
  EXPECT_TRUE(both.starts_with("1 the other shell's line\n") && both.ends_with(" after\n")) << both;
}
