/*
 * Checks loading a core's emblem sheets: which descriptions are refused before anything is
 * fetched, what is stored and answered, and what a bad sheet leaves behind. Each test builds one
 * SheetsFixture, whose net serves the PNGs, whose data folder receives them and whose lines
 * collect the log; env() ties these together for the call. Sheets have to be served before the
 * load that asks for them. The refusal tests also count requests, since an error text alone would
 * not show that nothing was fetched.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "common/file_read.hpp"
#include "emblem/emblem_cache.hpp"
#include "emblem/emblem_jobs.hpp"
#include "emblem/png_io.hpp"
#include "emblem_net_support.hpp"

namespace hv {
namespace {

// Every channel byte is 200, so two calls with the same size give the same picture; the storing
// test uses this to compare a file on disk with a fresh encoding.
std::string sheet_png(int w, int h) {
  Picture p{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4, 200)};
  auto png = png_write_rgba(p);
  return {png->begin(), png->end()};
}

struct SheetsFixture {
  UnitTmp data;
  std::mutex lock;
  std::vector<std::string> lines;
  test::EmblemNet net;
  EmblemEnv env() {
    return EmblemEnv{data.path(), &lock, [this](std::string_view l) { lines.emplace_back(l); }};
  }
  std::string base(const std::string& rev = "abc123") { return net.url("/api/v1/emblems/s1/" + rev + "/"); }
  // Serves sheets of a cols x rows grid for the sizes given.
  void serve(std::vector<int> sizes, int cols, int rows, const std::string& rev = "abc123") {
    // A sheet measures cols * s by rows * s pixels: size 40 in a 2 x 2 grid is an 80 x 80 picture.
    for (int s : sizes)
      net.inner().serve("/api/v1/emblems/s1/" + rev + "/em" + std::to_string(s) + ".png",
                        test::ok_body(sheet_png(cols * s, rows * s)));
  }
};

// Three frames in a 2 x 2 grid, with values that need tidying: a load answers the delays as 20,
// 100 and 30000, and the sizes as 12, 16, 40 and 48, sorted, without the second 16 and without 7
// and 200.
CoreSheetsArgs args(std::string base, std::string rev = "abc123") {
  return CoreSheetsArgs{std::move(base), std::move(rev), 3, 2, 2, {5, 100, 40000}, {48, 12, 16, 40, 7, 200, 16}};
}

TEST(EmblemSheets, ArgumentsAreRefusedBeforeAnyRequest) {
  SheetsFixture f;
  const std::string host = f.net.url("");
  struct Case {
    const char* what;
    CoreSheetsArgs a;
    std::string error;
  };
  auto with = [&](auto change) {
    CoreSheetsArgs a = args(f.base());
    change(a);
    return a;
  };
  const std::string address = "not the core's emblem address";
  // The grid past 64 bits has sides of 4294967295 * 12 = 51539607540 pixels, whose product
  // overflows 64 bits; wrapped, it could look small and pass. Its error names 12 although 48 comes
  // first in the input, so the smallest kept size is checked first. The 241 frames do fit 16 x 16
  // = 256 cells, so lack of room is not what refuses them.
  const Case cases[] = {
      {"http", args("http://" + host.substr(8) + "/api/v1/emblems/s1/abc123/"), address},
      {"no host", args("https:///api/v1/emblems/abc123/"), address},
      {"outside the emblems path", args(host + "/api/v1/other/abc123/"), address},
      {"no closing slash", args(host + "/api/v1/emblems/abc123/em"), address},
      {"dot dot", args(host + "/api/v1/emblems/../abc123/"), address},
      {"query", args(host + "/api/v1/emblems/abc123/?x/"), address},
      {"rev not in base", args(host + "/api/v1/emblems/abc124/"), address},
      {"short rev", args(host + "/api/v1/emblems/abc12/", "abc12"), address},
      {"no frames", with([](auto& a) { a.frames = 0; }), "a sheet of 0 frames in 2x2?"},
      {"241 frames", with([](auto& a) { a.frames = 241, a.cols = 16, a.rows = 16; }), "a sheet of 241 frames in 16x16?"},
      {"grid too small", with([](auto& a) { a.frames = 10, a.cols = 3, a.rows = 3; }), "a sheet of 10 frames in 3x3?"},
      {"delays missing", with([](auto& a) { a.delays = {100}; }), "a sheet of 3 frames in 2x2?"},
      {"grid past 64 bits", with([](auto& a) { a.frames = 1, a.cols = 0xffffffffu, a.rows = 0xffffffffu; }),
       "a sheet of 4294967295x4294967295 cells of 12 pixels is too large"},
      {"size 40 missing", with([](auto& a) { a.sizes = {12, 16, 48}; }),
       "the core gives sizes [12, 16, 48], the window needs [12, 16, 40, 48]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto got = emblem_sheets_load(f.env(), c.a);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), c.error);
  }
  EXPECT_EQ(f.net.inner().requests().size(), 0u);
}

// 50 x 50 cells pass at 12 to 48 pixels (2,400 x 2,400) but not at 96 (4,800 x 4,800, past the
// pixel cap): the whole description is refused before the lock, a download or the folder.
TEST(EmblemSheets, ALayoutTooLargeForItsLargestSizeTouchesNothing) {
  SheetsFixture f;
  f.serve({12, 16, 40, 48}, 50, 50);
  CoreSheetsArgs a = args(f.base());
  a.frames = 1, a.cols = 50, a.rows = 50, a.delays = {};
  a.sizes = {12, 16, 40, 48, 96};
  std::unique_lock busy(f.lock);  // another emblem job holds the lock meanwhile
  auto call = std::async(std::launch::async, [&] { return emblem_sheets_load(f.env(), a); });
  const bool answered = call.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  // Released before the assertion: a failed ASSERT returns, and the future's destructor then waits
  // for the call, which could not finish if it needed a lock this thread still held.
  busy.unlock();
  ASSERT_TRUE(answered) << "waited for the emblem lock";
  auto got = call.get();
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), "a sheet of 50x50 cells of 96 pixels is too large");
  EXPECT_EQ(f.net.inner().requests().size(), 0u);
  EXPECT_FALSE(std::filesystem::exists(emblem_dir(f.data.path(), a.base)));
}

TEST(EmblemSheets, SheetsAreStoredAndRecordedThenAnsweredFromTheCache) {
  SheetsFixture f;
  f.serve({12, 16, 40, 48}, 2, 2);
  const CoreSheetsArgs a = args(f.base());
  auto got = emblem_sheets_load(f.env(), a);
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ((*got)["delays"], json::parse("[20,100,30000]"));
  EXPECT_EQ((*got)["sizes"], json::parse("[12,16,40,48]"));
  EXPECT_EQ((*got)["color"], json(nullptr));
  const auto dir = emblem_dir(f.data.path(), a.base);
  const auto meta = *read_meta(dir);
  EXPECT_EQ(meta["core"], true);
  EXPECT_EQ(meta.size(), 11u);
  EXPECT_EQ(*file_read(dir / "em40.png"), sheet_png(80, 80));
  ASSERT_EQ(f.lines.size(), 1u);
  EXPECT_TRUE(f.lines[0].starts_with("emblem " + a.base + ": the core's sheets, 3 frame(s), 4 sizes in "));

  // Taken after the first load; the same count after the second shows that it was answered without
  // the network.
  const auto requests = f.net.inner().requests().size();
  auto again = emblem_sheets_load(f.env(), a);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(*again, *got);
  EXPECT_EQ(f.net.inner().requests().size(), requests);

  // A core emblem's folder never answers emblem_get: the base is downloaded as a picture.
  f.net.inner().serve("/api/v1/emblems/s1/abc123/", test::status_only(404));
  auto as_picture = emblem_load(f.env(), a.base);
  ASSERT_FALSE(as_picture);
  EXPECT_EQ(as_picture.error(), "HTTP 404");
}

TEST(EmblemSheets, WrongSheetsFailAndLeaveNoRecord) {
  SheetsFixture f;
  // Size 48 is not served at all, yet the error below names 40, so the bad sheet of 40 decides the
  // answer.
  f.serve({12, 16}, 2, 2);
  f.net.inner().serve("/api/v1/emblems/s1/abc123/em40.png", test::ok_body(sheet_png(80, 40)));
  const CoreSheetsArgs a = args(f.base());
  auto got = emblem_sheets_load(f.env(), a);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), "the sheet of 40 is 80x40");
  EXPECT_EQ(f.lines.back(), "emblem " + a.base + "em40.png: 80x40, not 80x80");
  const auto dir = emblem_dir(f.data.path(), a.base);
  EXPECT_TRUE(std::filesystem::exists(dir / "em16.png"));
  // Sheets fetched before the failure stay, but without meta.json the folder does not count as a
  // finished load: the second call asks the net again and meets the new answer for size 40.
  EXPECT_FALSE(std::filesystem::exists(dir / "meta.json"));

  f.net.inner().serve("/api/v1/emblems/s1/abc123/em40.png", test::ok_body("GIF89a not a png"));
  got = emblem_sheets_load(f.env(), a);
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().starts_with("emblem " + a.base + "em40.png: not a PNG (")) << got.error();
}

}  // namespace
}  // namespace hv
