// The "hvem" scheme in the real shell: a page of the app origin loads a cached sheet, and
// nothing but a sheet.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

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

  ShellProcess shell(HV_EMBLEM_SHELL_EXE, {}, shell_env(tmp.path()));
  const fs::path data = tmp.path() / "data";
  const fs::path log = data / "logs" / "shell.log";
  ASSERT_TRUE(wait_for_text(log, "[ui] emblem checks done", 40s)) << read_file(log);
  for (const char* line : {"[ui] emblem sheet 96x48", "[ui] emblem encoded 96x48", "[ui] emblem missing refused",
                           "[ui] emblem climbing refused"})
    EXPECT_TRUE(has_line(data, line)) << line << "\n" << read_file(log);
  shell.kill();
}
