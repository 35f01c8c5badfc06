#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <type_traits>

#include "common/text.hpp"
#include "shell/log.hpp"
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
