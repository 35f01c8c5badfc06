/*
 * Tests the telemetry store through the files it leaves in a temporary data folder. Events are
 * appended to a spool as one JSON line each, with attachments as separate files beside it; taking
 * reads a batch and removes nothing, and acknowledging removes what was delivered. Many tests
 * plant a spool or attachments directly, call one operation and then compare raw bytes, names,
 * times or inodes. This pins limits, file replacement and damage handling, and the last test runs
 * two processes on one folder.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include <fmt/format.h>

#include "common/base64.hpp"
#include "shell/telemetry.hpp"
#include "unit_tmp.hpp"
#include "shell/version.hpp"

namespace fs = std::filesystem;
using namespace hv;

namespace {

// Makes the parent folders first, so a test can plant a file before telemetry has created its own.
// Existing content is replaced.
void write_all(const fs::path& p, std::string_view text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// Always 36 characters for numbers of up to twelve digits, the length an id must have. Zero
// padding makes the ids sort in number order, which the attachment tests use.
std::string test_id(int n) { return fmt::format("00000000-0000-4000-8000-{:012d}", n); }

// A JSON line of exactly `size` bytes with the given id.
std::string json_line(const std::string& id, std::size_t size) {
  // Measures the line with an empty pad and fills the difference; "p" needs no escaping, so each
  // one adds a byte. The empty line takes 54 bytes with a 36-character id, and size must not be
  // smaller, or the subtraction wraps round.
  std::string base = json{{"id", id}, {"pad", ""}}.dump();
  return json{{"id", id}, {"pad", std::string(size - base.size(), 'p')}}.dump();
}

class TelemetryTest : public ::testing::Test {
 protected:
  fs::path data() const { return tmp_.path(); }
  fs::path spool() const { return tmp_.path() / "telemetry" / "spool.jsonl"; }
  fs::path blobs() const { return tmp_.path() / "telemetry" / "blobs"; }
  // Parsing throws on a damaged line, so this suits spools that should be whole; tests with
  // planted damage look at the raw text or at a batch.
  std::vector<json> spooled() const {
    std::vector<json> out;
    std::istringstream in(slurp(spool()));
    std::string line;
    while (std::getline(in, line)) out.push_back(json::parse(line));
    return out;
  }
  std::vector<std::string> taken_ids(const json& batch) const {
    std::vector<std::string> out;
    // Ids are dumped as JSON, so the string "A" comes back with its quotes and the number 5
    // without. An event with no id is given as its whole text.
    for (const auto& e : batch["events"]) out.push_back(e.is_object() && e.contains("id") ? e["id"].dump() : e.dump());
    return out;
  }

  UnitTmp tmp_;
};

}  // namespace

TEST_F(TelemetryTest, AddRefusesWithTheExactTextsAndStoresNothing) {
  // The ids of 35 and 37 characters sit on either side of the required 36. The oversized event has
  // 262,144 bytes in its data alone, so its other members push it over. "Zg=" is not a multiple of
  // four long, and in "Zh==" the "h" at offset 1 carries bits beyond the single byte it can
  // encode.
  struct Case {
    json event;
    std::optional<std::string> blob;
    std::string error;
  } cases[] = {
      {json::array({1}), std::nullopt, "no id"},
      {json{{"kind", "x"}}, std::nullopt, "no id"},
      {json{{"id", 12345}}, std::nullopt, "no id"},
      {json{{"id", std::string(35, 'a')}}, std::nullopt, "no id"},
      {json{{"id", std::string(37, 'a')}}, std::nullopt, "no id"},
      {json{{"id", test_id(1)}, {"data", std::string(262'144, 'x')}}, std::nullopt, "event too large"},
      {json{{"id", test_id(1)}}, "Zg=", "invalid Base64 length 3"},
      {json{{"id", test_id(1)}}, "Zh==", "invalid Base64 ending at offset 1"},
  };
  for (const auto& c : cases) {
    auto r = telemetry_add(data(), c.event, c.blob);
    EXPECT_EQ(r ? std::string("stored") : r.error(), c.error) << c.event.dump().substr(0, 80);
  }
  // Even a good event with a bad attachment leaves no trace, so every check must come before the
  // first write.
  EXPECT_FALSE(fs::exists(spool()));
  EXPECT_FALSE(fs::exists(blobs()));
}

TEST_F(TelemetryTest, EventSizeLimitIsInclusive) {
  // The timestamp is given as a valid number so that it is stored unchanged; a replaced one would
  // alter the length being measured.
  json event = {{"id", test_id(1)}, {"kind", "k"}, {"ts", 7}, {"data", ""}};
  const std::size_t base = event.dump().size();
  event["data"] = std::string(262'144 - base, 'x');
  ASSERT_EQ(event.dump().size(), 262'144u);
  EXPECT_TRUE(telemetry_add(data(), event, std::nullopt));
  event["data"] = std::string(262'144 - base + 1, 'x');
  EXPECT_EQ(telemetry_add(data(), event, std::nullopt).error(), "event too large");
  auto lines = spooled();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(slurp(spool()).size(), 262'145u);  // the event and its line feed
}

TEST_F(TelemetryTest, TimestampsThatAreNotUnsignedIntegersAreReplaced) {
  const std::uint64_t before = now_ms();
  const json stamps[] = {1.5, -3, "x", nullptr, 7};
  for (std::size_t i = 0; i < std::size(stamps); ++i)
    ASSERT_TRUE(telemetry_add(data(), json{{"id", test_id(int(i))}, {"ts", stamps[i]}, {"extra", "kept"}}, std::nullopt));
  ASSERT_TRUE(telemetry_add(data(), json{{"id", test_id(9)}}, std::nullopt));
  auto lines = spooled();
  ASSERT_EQ(lines.size(), 6u);
  for (std::size_t i : {0u, 1u, 2u, 3u, 5u}) {
    ASSERT_TRUE(lines[i]["ts"].is_number_unsigned()) << lines[i];
    EXPECT_GE(lines[i]["ts"].get<std::uint64_t>(), before) << lines[i];
  }
  EXPECT_EQ(lines[4]["ts"], 7);
  EXPECT_EQ(lines[0]["extra"], "kept");
  // Members are stored in ascending key order.
  EXPECT_EQ(slurp(spool()).substr(0, 9), "{\"extra\":");
}

TEST_F(TelemetryTest, ShellEventsHaveTheirFourMembersInOrder) {
  telemetry_event(data(), "launcher.start", json{{"b", 1}, {"a", 2}});
  std::string line = slurp(spool());
  // The data went in as b, a and must come out sorted. Matching the whole text, line feed
  // included, also shows that one line was written and nothing else.
  std::regex shape(R"(\{"data":\{"a":2,"b":1\},"id":"[0-9a-f-]{36}","kind":"launcher.start","ts":\d+\}\n)");
  EXPECT_TRUE(std::regex_match(line, shape)) << line;
}

TEST_F(TelemetryTest, TrimKeepsTheNewerHalfAboveFourMebibytes) {
  // The first total is one byte over the limit and must trim; the second is exactly at it and must
  // not.
  for (std::uintmax_t total : {4'194'305u, 4'194'304u}) {
    std::error_code ec;
    fs::remove_all(data() / "telemetry", ec);
    // Nine lines that add up to `total` bytes with their line feeds.
    std::vector<std::string> lines;
    // Nine bytes go to the line feeds and the last line takes the remainder. For 4,194,305 that
    // leaves 4,194,296: eight lines of 466,032 bytes and one of 466,040.
    std::uintmax_t content = total - 9;
    for (int i = 0; i < 9; ++i) {
      std::size_t size = i < 8 ? content / 9 : content - 8 * (content / 9);
      lines.push_back(json_line(test_id(i), size));
    }
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    ASSERT_EQ(text.size(), total);
    write_all(spool(), text);
    // A second name for the same inode. If the spool is replaced by rename, this name still shows
    // the old content; a rewrite in place would show up here.
    fs::create_hard_link(spool(), data() / "telemetry" / "before");

    telemetry_event(data(), "x.new", json::object());
    auto after = spooled();
    // Above the limit the four oldest of nine lines go and ids 4 to 8 stay; otherwise all nine do.
    // The new event comes on top, hence kept + 1.
    const std::size_t kept = total > 4'194'304u ? 5 : 9;
    ASSERT_EQ(after.size(), kept + 1) << total;
    for (std::size_t i = 0; i < kept; ++i) EXPECT_EQ(after[i]["id"], test_id(int(9 - kept + i))) << total;
    EXPECT_EQ(after.back()["kind"], "x.new");
    // The trim wrote a new file and renamed it over: the old one was never written to.
    if (total > 4'194'304u) {
      EXPECT_EQ(slurp(data() / "telemetry" / "before"), text);
    }
  }
}

TEST_F(TelemetryTest, AppendAfterATornLastLineStartsANewLine) {
  // The planted text has no final line feed. Unless the append puts one in first, the new event
  // joins the torn line and is lost with it.
  write_all(spool(), json_line(test_id(1), 80) + "\n{\"id\":\"cut off by a cra");
  telemetry_event(data(), "launcher.unclean", json::object());
  auto batch = telemetry_take(data(), std::nullopt);
  // The whole first line and the new event; the torn line between them is skipped.
  ASSERT_EQ(batch["events"].size(), 2u);
  EXPECT_EQ(batch["events"][1]["kind"], "launcher.unclean");
}

TEST_F(TelemetryTest, TakeBudgets) {
  // With line feeds, four lines of 1,000 bytes take 4,004 of the 4,096 and a fifth would not fit.
  // Likewise two lines of 100,000 fit in 204,800 and six in 614,400. The 450 short lines need only
  // 27,450 bytes, so there the count is what stops the batch. A first line above the budget is
  // still handed out, or it would block everything behind it.
  struct Case {
    std::optional<std::uint64_t> max_bytes;
    std::vector<std::size_t> line_sizes;
    std::size_t expected_events;
  } cases[] = {
      {10, {1000, 1000, 1000, 1000, 1000}, 4},                 // raised to 4,096
      {4096, {5000, 100}, 1},                                   // the first one alone, though too big
      {std::nullopt, {100'000, 100'000, 100'000}, 2},          // 204,800
      {10'000'000, std::vector<std::size_t>(8, 100'000), 6},  // cut to 614,400
      {614'400, std::vector<std::size_t>(450, 60), 400},       // at most 400 events
  };
  for (const auto& c : cases) {
    std::string text;
    for (std::size_t i = 0; i < c.line_sizes.size(); ++i) text += json_line(test_id(int(i)), c.line_sizes[i]) + "\n";
    write_all(spool(), text);
    auto batch = telemetry_take(data(), c.max_bytes);
    EXPECT_EQ(batch["events"].size(), c.expected_events) << (c.max_bytes ? *c.max_bytes : 0);
    // Taking removes nothing.
    EXPECT_EQ(slurp(spool()), text);
  }
}

TEST_F(TelemetryTest, DamagedLinesAreSkippedByTakeAndKeptByAckByteForByte) {
  // The odd spacing shows whether an acknowledgement copies lines or writes them anew: parsing and
  // dumping this one would lose the spaces.
  const std::string kept_b = R"(   {"id" : "B",  "kind":"y"})";
  const std::string bad_utf8 = "{\"id\":\"\xff\xfe\"}";
  // Mixes good lines with blank ones, text that is not JSON, invalid UTF-8, JSON without a usable
  // string id, a CRLF ending and a last line with no line feed.
  std::string text = std::string(R"({"id":"A","kind":"x"})") + "\n" + kept_b + "\n   \n\nnot json\n" + bad_utf8 +
                     "\n" + R"({"id":5})" + "\n[1,2]\n" + R"({"id":"C"})" + "\r\n" + R"({"id":"D"})";
  write_all(spool(), text);

  auto batch = telemetry_take(data(), std::nullopt);
  // Whatever parses is handed out, even a number as id or a bare array; blank and unparsable lines
  // are left out.
  EXPECT_EQ(taken_ids(batch), (std::vector<std::string>{"\"A\"", "\"B\"", "5", "[1,2]", "\"C\"", "\"D\""}));

  fs::create_hard_link(spool(), data() / "telemetry" / "before");
  ASSERT_TRUE(telemetry_ack(data(), {"A", "C", "Z"}, std::nullopt));
  // A and C are gone and the unknown Z is ignored. Blank lines vanish, the other lines keep their
  // bytes, and D gains the line feed it lacked.
  EXPECT_EQ(slurp(spool()), kept_b + "\nnot json\n" + bad_utf8 + "\n" + R"({"id":5})" + "\n[1,2]\n" +
                                   R"({"id":"D"})" + "\n");
  // The acknowledgement replaced the file by rename; the old one is whole.
  EXPECT_EQ(slurp(data() / "telemetry" / "before"), text);
  // The damaged line holds back nothing: the rest can be taken and acknowledged.
  ASSERT_TRUE(telemetry_ack(data(), {"B", "D"}, std::nullopt));
  telemetry_event(data(), "after.damage", json::object());
  batch = telemetry_take(data(), std::nullopt);
  // Still in the spool are the two unparsable lines, which are skipped, and the events with id 5,
  // [1,2] and after.damage.
  ASSERT_EQ(batch["events"].size(), 3u);
  EXPECT_EQ(batch["events"][2]["kind"], "after.damage");
  // No temporary file is left beside the spool.
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(data() / "telemetry")) names.insert(e.path().filename().string());
  // "before" is this test's own link. The install id was written by the take and the lock file
  // stays in place between calls.
  EXPECT_EQ(names, (std::set<std::string>{"before", "install-id", "spool.jsonl", "spool.lock"}));
}

TEST_F(TelemetryTest, AttachmentsAreHandedOutOldestFirstOneAtATime) {
  ASSERT_TRUE(telemetry_add(data(), json{{"id", test_id(1)}}, base64_encode("first")));
  ASSERT_TRUE(telemetry_add(data(), json{{"id", test_id(2)}}, base64_encode("second")));
  auto now = fs::file_time_type::clock::now();
  // Order goes by modification time. The times are set by hand because two quick adds could
  // otherwise get the same one.
  fs::last_write_time(blobs() / (test_id(1) + ".gz"), now - std::chrono::seconds(10));
  fs::last_write_time(blobs() / (test_id(2) + ".gz"), now);

  // Two rounds with the same answer show that taking does not use up an attachment; it stays first
  // until it is acknowledged.
  for (int round = 0; round < 2; ++round) {
    auto batch = telemetry_take(data(), std::nullopt);
    EXPECT_EQ(batch["blob"], (json{{"data", base64_encode("first")}, {"id", test_id(1)}}));
    EXPECT_EQ(batch["events"].size(), 2u);
  }
  // An empty id list leaves the spool alone (not even rewritten) and still deletes the blob.
  struct stat before {}, after {};
  ::stat(spool().c_str(), &before);
  ASSERT_TRUE(telemetry_ack(data(), {}, test_id(1)));
  ::stat(spool().c_str(), &after);
  // A rewrite goes through a new file and a rename, which would change the inode number.
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(telemetry_take(data(), std::nullopt)["blob"]["id"], test_id(2));

  // Equal times: the name that sorts first is the older.
  write_all(blobs() / (test_id(0) + ".gz"), "zero");
  fs::last_write_time(blobs() / (test_id(0) + ".gz"), fs::last_write_time(blobs() / (test_id(2) + ".gz")));
  EXPECT_EQ(telemetry_take(data(), std::nullopt)["blob"]["id"], test_id(0));
  ASSERT_TRUE(telemetry_ack(data(), {}, test_id(0)));
  ASSERT_TRUE(telemetry_ack(data(), {}, test_id(2)));
  // With the last attachment acknowledged the member is still there, but null.
  EXPECT_EQ(telemetry_take(data(), std::nullopt)["blob"], nullptr);
}

TEST_F(TelemetryTest, PruningKeepsTwelveAttachments) {
  // With 12 present the new one makes 13 and the oldest must go; with 11 it makes exactly 12 and
  // all stay.
  for (int present : {12, 11}) {
    std::error_code ec;
    fs::remove_all(blobs(), ec);
    fs::create_directories(blobs());
    auto now = fs::file_time_type::clock::now();
    for (int i = 0; i < present; ++i) {
      fs::path p = blobs() / (test_id(100 + i) + ".gz");
      write_all(p, "x");
      // Lower numbers are older: id 100 is 100 seconds old, id 101 is 99. So id 100 is the one to
      // be pruned and id 101 must survive in both rounds.
      fs::last_write_time(p, now - std::chrono::seconds(100 - i));
    }
    // Files without the .gz ending neither count towards the twelve nor get pruned.
    write_all(blobs() / "not-an-attachment.txt", "x");
    ASSERT_TRUE(telemetry_add(data(), json{{"id", test_id(1)}}, base64_encode("new")));
    EXPECT_EQ(slurp(blobs() / (test_id(1) + ".gz")), "new");
    EXPECT_EQ(fs::exists(blobs() / (test_id(100) + ".gz")), present < 12) << present;
    EXPECT_TRUE(fs::exists(blobs() / (test_id(101) + ".gz"))) << present;
    EXPECT_TRUE(fs::exists(blobs() / "not-an-attachment.txt"));
    std::size_t gz = 0;
    for (const auto& e : fs::directory_iterator(blobs())) gz += e.path().extension() == ".gz";
    EXPECT_EQ(gz, 12u) << present;
  }
}

TEST_F(TelemetryTest, OnlyUuidShapedIdsNameAnAttachment) {
  // Every id here is 36 characters long, so it passes the length check for events and the shape
  // alone decides about the attachment. Upper-case hex is accepted. The refused ones hold path
  // separators, a NUL, letters beyond f, no hyphens, or a hyphen one place too late.
  struct Case {
    std::string id;
    bool shape;
  } cases[] = {
      {test_id(1), true},
      {"ABCDEF01-2345-4789-abcd-ef0123456789", true},
      {std::string(36, 'a'), false},
      {"../../../../../../../../../../escape", false},
      {"aaaaaaaa-aaaa-aaaa-aaaa-aaaaaaaa/aaa", false},
      {"aaaaaaaa-aaaa-aaaa-aaaa-aaaaaaaa\\aaa", false},
      {std::string("aaaaaaaa-aaaa-aaaa-aaaa-aaaaaaaaaaa\0", 36), false},  // would alias "…aaa" without ".gz"
      {"zzzzzzzz-zzzz-zzzz-zzzz-zzzzzzzzzzzz", false},
      {"aaaaaaaaa-aaa-aaaa-aaaa-aaaaaaaaaaaa", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_uuid_shape(c.id), c.shape) << c.id;

  // A file that an aliasing id would reach, and one attachment that must survive.
  write_all(blobs() / "aaaaaaaa-aaaa-aaaa-aaaa-aaaaaaaaaaa", "bystander");
  write_all(blobs() / (test_id(7) + ".gz"), "kept");
  for (const auto& c : cases) {
    if (c.shape) continue;
    std::error_code ec;
    // Starting without a spool each time means that the one line counted below is the event just
    // added.
    fs::remove(spool(), ec);
    // The event is stored; its attachment is dropped.
    ASSERT_TRUE(telemetry_add(data(), json{{"id", c.id}}, base64_encode("payload"))) << c.id;
    EXPECT_EQ(spooled().size(), 1u) << c.id;
    // Acknowledging such an id deletes nothing.
    EXPECT_TRUE(telemetry_ack(data(), {}, c.id)) << c.id;
  }
  EXPECT_TRUE(telemetry_ack(data(), {}, "..")) ;
  std::set<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(data())) names.insert(fs::relative(e.path(), data()).string());
  // The full listing shows that no id created or removed anything among the attachments. There is
  // no install-id because this test never takes a batch.
  EXPECT_EQ(names, (std::set<std::string>{"telemetry", "telemetry/blobs", "telemetry/spool.jsonl", "telemetry/spool.lock",
                                          "telemetry/blobs/aaaaaaaa-aaaa-aaaa-aaaa-aaaaaaaaaaa",
                                          "telemetry/blobs/" + test_id(7) + ".gz"}));
  EXPECT_EQ(slurp(blobs() / "aaaaaaaa-aaaa-aaaa-aaaa-aaaaaaaaaaa"), "bystander");
}

TEST_F(TelemetryTest, InstallIdIsMadeOnceAndReplacedWhenInvalid) {
  auto first = telemetry_take(data(), std::nullopt);
  std::string id = first["install"];
  EXPECT_EQ(id.size(), 36u);
  // The file holds the bare id with no line feed after it.
  EXPECT_EQ(slurp(data() / "telemetry" / "install-id"), id);
  EXPECT_EQ(telemetry_take(data(), std::nullopt)["install"], id);
  EXPECT_EQ(first["shell"], shell_version());
  EXPECT_EQ(first["events"], json::array());
  EXPECT_EQ(first["blob"], nullptr);

  // White space around a stored id is tolerated, so a file edited by hand keeps its id.
  write_all(data() / "telemetry" / "install-id", "  " + test_id(5) + "\n");
  EXPECT_EQ(telemetry_take(data(), std::nullopt)["install"], test_id(5));
  // Dropping the first character leaves 35, which is no valid id: a new one must be made and also
  // written back, or each take would report another.
  write_all(data() / "telemetry" / "install-id", test_id(5).substr(1));
  std::string fresh = telemetry_take(data(), std::nullopt)["install"];
  EXPECT_NE(fresh, test_id(5).substr(1));
  EXPECT_EQ(slurp(data() / "telemetry" / "install-id"), fresh);
}

TEST(Uuid, VersionAndVariantBits) {
  // All ones shows that the fixed bits are cleared where needed, all zeros that they are set: byte
  // 6 becomes 4f or 40, byte 8 becomes bf or 80.
  std::array<std::uint8_t, 16> ones;
  ones.fill(0xFF);
  EXPECT_EQ(uuid_text(ones), "ffffffff-ffff-4fff-bfff-ffffffffffff");
  EXPECT_EQ(uuid_text({}), "00000000-0000-4000-8000-000000000000");
  std::regex shape("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    std::string u = uuid_v4();
    EXPECT_TRUE(std::regex_match(u, shape)) << u;
    seen.insert(u);
  }
  EXPECT_EQ(seen.size(), 200u);
}

// Two shells on one data folder, each appending its own events while acknowledging old ones;
// every acknowledgement rewrites the whole spool. Without a lock between the processes a
// rewrite that read the spool before the other's append drops the appended line.
TEST_F(TelemetryTest, TwoProcessesLoseNoLineAndNeverInterleave) {
  constexpr int kOld = 100, kPerAck = 3;
  std::string text;
  // The 100 old lines and 300 new ones of roughly 1,600 bytes stay far below the 4 MiB at which
  // the spool is trimmed, so a missing line can't be put down to trimming.
  for (int i = 0; i < kOld; ++i) text += json_line(test_id(i), 1500) + "\n";
  write_all(spool(), text);

  int gate[2];
  ASSERT_EQ(::pipe(gate), 0);
  std::vector<pid_t> children;
  for (int c = 0; c < 2; ++c) {
    // Each child closes its own copy of the write end, since otherwise its read would never see
    // the end of the pipe. It leaves through _exit so that neither the fixture's clean-up nor the
    // test runner's exit code runs in the child.
    pid_t pid = ::fork();
    if (pid == 0) {
      ::close(gate[1]);
      char b;
      (void)::read(gate[0], &b, 1);  // both start together when the parent closes the pipe
      // One child takes the even old ids, the other the odd ones. The new ids run from 1000 + i *
      // 3, so i = 1 gives 1003 to 1005; no two overlap and together they fill 1000 to 1299.
      for (int i = c; i < kOld; i += 2) {
        (void)telemetry_ack(data(), {test_id(i)}, std::nullopt);
        for (int k = 0; k < kPerAck; ++k)
          (void)telemetry_add(data(), json{{"id", test_id(1000 + i * kPerAck + k)}, {"pad", std::string(1500, 'n')}},
                              std::nullopt);
      }
      ::_exit(0);
    }
    children.push_back(pid);
  }
  ::close(gate[0]);
  ::close(gate[1]);
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::set<std::string> ids;
  std::istringstream in(slurp(spool()));
  std::string line;
  while (std::getline(in, line)) {
    // Parses without exceptions, so two writes mixed into one line fail the assertion with the
    // line shown.
    json v = json::parse(line, nullptr, false);
    ASSERT_FALSE(v.is_discarded()) << line.substr(0, 120);
    ids.insert(v["id"]);
  }
  std::size_t lost = 0;
  for (int i = 0; i < kOld * kPerAck; ++i) lost += !ids.contains(test_id(1000 + i));
  EXPECT_EQ(lost, 0u) << "appended lines lost";
  // Given that no new id is missing, exactly 300 distinct ids means that none of the 100
  // acknowledged ones came back through a stale rewrite.
  EXPECT_EQ(ids.size(), std::size_t(kOld * kPerAck)) << "acknowledged lines left";
}
