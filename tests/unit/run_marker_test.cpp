/*
 * Checks how a marker file left in the data folder decides whether the previous launcher run is
 * reported as unclean, and what that report holds. The first test feeds marker texts and a log
 * straight to the decision; two others put files on disk and read the spooled event back, which
 * also covers the folder layout and the log rotation. The rest pin the marker's wording and its
 * tie to one process id. Tests that touch the disk use a temporary folder of their own, so no
 * marker carries over from one to the next.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/exe_path.hpp"
#include "shell/run_marker.hpp"
#include "shell/telemetry.hpp"
#include "unit_tmp.hpp"

namespace fs = std::filesystem;
using namespace hv;

namespace {
// An output stream creates a file but not its folder, so the parent comes first. Binary mode keeps
// the line ends exactly as the test spells them.
void write_all(const fs::path& p, std::string_view text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}
}  // namespace

TEST(RunMarker, WhichMarkersReportAnUncleanExit) {
  std::string log;
  // The log has CRLF line ends while the expected tail has bare line feeds, so a carriage return
  // left in the report would fail the comparison.
  for (int i = 1; i <= 100; ++i) log += "line " + std::to_string(i) + "\r\n";
  std::string tail;
  for (int i = 41; i <= 100; ++i) tail += (i > 41 ? "\n" : "") + ("line " + std::to_string(i));

  // An update start silences any marker. A handover silences the report when it is the first word
  // after trimming, not when it comes later. An empty marker still counts as one and is reported
  // with an empty previous text.
  struct Case {
    std::optional<std::string> marker;
    bool updated_from;
    std::optional<std::string> previous;  // none: no report
  } cases[] = {
      {std::nullopt, false, std::nullopt},
      {"handover pid 12 since 99", false, std::nullopt},
      {"  \n\thandover pid 12 since 99\n", false, std::nullopt},
      {"pid 12 since 99", true, std::nullopt},
      {"anything at all", true, std::nullopt},
      {"pid 12 since 99", false, "pid 12 since 99"},
      {" \npid 12 since 99\n\n", false, "pid 12 since 99"},
      {"", false, ""},
      {"pid 12 handover", false, "pid 12 handover"},
  };
  for (const auto& c : cases) {
    auto report = unclean_report(c.marker, c.updated_from, log);
    ASSERT_EQ(report.has_value(), c.previous.has_value()) << c.marker.value_or("(none)") << " " << c.updated_from;
    if (!report) continue;
    EXPECT_EQ(*report, (json{{"error", "the launcher did not close normally"}, {"previous", *c.previous}, {"tail", tail}}));
  }
  // An unreadable log gives an empty tail.
  EXPECT_EQ((*unclean_report("pid 1 since 2", false, std::nullopt))["tail"], "");
}

TEST(RunMarker, PreviousRunCheckSpoolsTheReportWithTheGivenLog) {
  UnitTmp tmp;
  write_all(tmp.path() / "telemetry" / "running", "pid 77 since 5\n");
  write_all(tmp.path() / "logs" / "shell.old.log", "1 shell 0.5.4.24 started\n1 last words\n");
  previous_run_check(tmp.path(), false, tmp.path() / "logs" / "shell.old.log");
  json event = json::parse(slurp(tmp.path() / "telemetry" / "spool.jsonl"));
  EXPECT_EQ(event["kind"], "launcher.unclean");
  EXPECT_EQ(event["data"]["previous"], "pid 77 since 5");
  EXPECT_EQ(event["data"]["tail"], "1 shell 0.5.4.24 started\n1 last words");

  UnitTmp clean;
  write_all(clean.path() / "telemetry" / "running", "handover pid 77 since 5");
  previous_run_check(clean.path(), false, clean.path() / "logs" / "shell.log");
  EXPECT_FALSE(fs::exists(clean.path() / "telemetry" / "spool.jsonl"));
}

TEST(RunMarker, MarkerNamesAProcessOnlyWhenPidIsDirectlyFollowedByIt) {
  // The pid must match as a whole word right after "pid": 421 does not pass for 42, and "pid42" is
  // not split.
  struct Case {
    const char* marker;
    bool names_42;
  } cases[] = {
      {"pid 42 since 1", true},         {"handover pid 42 since 1", true}, {" pid\n\t42 ", true},
      {"pid 43 since 1", false},        {"pid 421 since 1", false},        {"pid42 since 1", false},
      {"since 42 pid 7", false},        {"pid since 42", false},           {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(marker_names_pid(c.marker, 42), c.names_42) << c.marker;
}

TEST(RunMarker, ClearRemovesOnlyThisProcessesMarker) {
  UnitTmp tmp;
  const fs::path marker = run_marker_path(tmp.path());
  running_handover(tmp.path());  // creates the folder
  EXPECT_EQ(slurp(marker).rfind("handover pid " + std::to_string(current_pid()) + " since ", 0), 0u);
  running_clear(tmp.path());
  EXPECT_FALSE(fs::exists(marker));

  running_mark(tmp.path());
  EXPECT_EQ(slurp(marker).rfind("pid " + std::to_string(current_pid()) + " since ", 0), 0u);
  running_clear(tmp.path());
  EXPECT_FALSE(fs::exists(marker));

  // Another shell's marker on the same data folder stays.
  const std::string other = "pid " + std::to_string(current_pid() + 1) + " since 5";
  write_all(marker, other);
  running_clear(tmp.path());
  EXPECT_EQ(slurp(marker), other);
  EXPECT_EQ(running_text(7, 9), "pid 7 since 9");
  EXPECT_EQ(running_handover_text(7, 9), "handover pid 7 since 9");
}

TEST(RunMarker, TheTailReachesIntoTheRotatedLogWhenTheRunRotatedLate) {
  UnitTmp tmp;
  write_all(tmp.path() / "telemetry" / "running", "pid 77 since 5\n");
  std::string older;
  for (int i = 1; i <= 100; ++i) older += "1 before " + std::to_string(i) + "\n";
  write_all(tmp.path() / "logs" / "shell.old.log", older);
  write_all(tmp.path() / "logs" / "shell.log", "2 after 1\n2 last words\n");
  previous_run_check(tmp.path(), false, tmp.path() / "logs" / "shell.log");
  json event = json::parse(slurp(tmp.path() / "telemetry" / "spool.jsonl"));
  std::string tail;
  // The 60 lines span both files: two come from the current log, so the rotated one gives its last
  // 58, which are 43 to 100.
  for (int i = 43; i <= 100; ++i) tail += "1 before " + std::to_string(i) + "\n";
  EXPECT_EQ(event["data"]["tail"], tail + "2 after 1\n2 last words");
}
