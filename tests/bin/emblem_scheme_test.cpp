// The "hvem" scheme in the real shell: a page of the app origin loads a cached sheet, and
// nothing but a sheet; a page of another origin gets nothing.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "emblem/png_io.hpp"
#include "harness.hpp"
#include "platform/file_write.hpp"

using namespace hvtest;
using namespace std::chrono_literals;

TEST(EmblemScheme, AppPageLoadsCachedSheetsOnly) {
  TempDir tmp;
  const fs::path sheet_dir = tmp.path() / "data" / "emblems" / "0123456789abcdef";
  fs::create_directories(sheet_dir);
  hv::Picture sheet{96, 48, std::vector<std::uint8_t>(96 * 48 * 4, 255)};
  auto png = hv::png_write_rgba(sheet);
  ASSERT_TRUE(png);
  ASSERT_FALSE(hv::file_replace(sheet_dir / "em48.png", std::string(png->begin(), png->end())));
  auto png40 = hv::png_write_rgba(hv::Picture{80, 40, std::vector<std::uint8_t>(80 * 40 * 4, 255)});
  ASSERT_TRUE(png40);
  ASSERT_FALSE(hv::file_replace(sheet_dir / "em40.png", std::string(png40->begin(), png40->end())));
  // Every opening of a sheet file: the handler reads em40.png only for a request it serves.
  // (Closings are watched too: the kernel merges like events in a row that are not read yet.)
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, sheet_dir.c_str(), IN_OPEN | IN_CLOSE), 0);

  ShellProcess shell(HV_EMBLEM_SHELL_EXE, {}, shell_env(tmp.path()));
  const fs::path data = tmp.path() / "data";
  const fs::path log = data / "logs" / "shell.log";
  ASSERT_TRUE(wait_for_text(log, "[ui] emblem checks done", 40s)) << read_file(log);
  for (const char* line : {"[ui] emblem sheet 96x48", "[ui] emblem encoded 96x48", "[ui] emblem missing refused",
                           "[ui] emblem climbing refused", "[ui] emblem foreign loaded", "[ui] emblem own 80x40"})
    EXPECT_TRUE(has_line(data, line)) << line << "\n" << read_file(log);
  shell.kill();

  // The foreign frame's request was answered without reading the sheet; the page's own was read.
  int em40_opened = 0;
  alignas(inotify_event) char buf[64 * 1024];
  for (ssize_t n; (n = ::read(watch, buf, sizeof buf)) > 0;) {
    for (char* p = buf; p < buf + n;) {
      const auto* ev = reinterpret_cast<const inotify_event*>(p);
      if ((ev->mask & IN_OPEN) && ev->len > 0 && std::string(ev->name) == "em40.png") ++em40_opened;
      p += sizeof(inotify_event) + ev->len;
    }
  }
  ::close(watch);
  EXPECT_EQ(em40_opened, 1);
}
