/*
 * Loads and rechecks emblem pictures against a local test server and a temporary data folder, then
 * compares the answers, the files on disk, the log lines and the number of requests. A load comes
 * first wherever a stored record is needed, because it fills the folder that a later load or
 * recheck reads. Swapping the response served under the same address plays a site that changes
 * between calls. CacheFixture carries the state shared by the calls of one test: folder, lock, log
 * and server.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/file_read.hpp"
#include "emblem/emblem_cache.hpp"
#include "emblem/emblem_jobs.hpp"
#include "emblem_net_support.hpp"
#include "emblem_support.hpp"

namespace hv {
namespace {

namespace fs = std::filesystem;
using test::CannedResponse;

std::string fixture_text(const char* name) {
  auto bytes = test::emblem_fixture(name);
  return {bytes.begin(), bytes.end()};
}

// Every file of a folder with its bytes and modification time.
std::map<std::string, std::pair<std::string, fs::file_time_type>> snapshot(const fs::path& dir) {
  // Keyed by file name, so comparing two snapshots does not depend on the order in which the
  // folder is listed.
  std::map<std::string, std::pair<std::string, fs::file_time_type>> out;
  for (const auto& e : fs::directory_iterator(dir))
    out[e.path().filename().string()] = {*file_read(e.path()), fs::last_write_time(e.path())};
  return out;
}

// The environments from env() point at this object's lock and capture this, so the fixture must
// outlive each call that uses one.
struct CacheFixture {
  UnitTmp data;
  std::mutex lock;
  std::vector<std::string> lines;
  std::mutex lines_mu;
  test::EmblemNet net;

  EmblemEnv env() {
    return EmblemEnv{data.path(), &lock, [this](std::string_view l) {
                       // The recheck in the last test runs on a second thread, so appends are
                       // guarded, and the view is copied into a string of its own.
                       std::lock_guard g(lines_mu);
                       lines.emplace_back(l);
                     }};
  }
  CannedResponse picture(const char* name, const char* etag) {
    CannedResponse r = test::ok_body(fixture_text(name));
    r.headers = {{"ETag", etag}, {"Last-Modified", "Sun, 13 Dec 2026 10:00:00 GMT"}};
    return r;
  }
};

TEST(EmblemCache, CompleteFolderAnswersWithoutRequestOrWrite) {
  CacheFixture f;
  f.net.inner().serve("/e.png", f.picture("anim.gif", "\"g1\""));
  const std::string url = f.net.url("/e.png");
  auto first = emblem_load(f.env(), url);
  ASSERT_TRUE(first) << first.error();
  const fs::path dir = emblem_dir(f.data.path(), url);
  EXPECT_EQ((*first)["key"], dir.filename().string());
  EXPECT_EQ(first->size(), 8u);
  const auto meta = *read_meta(dir);
  EXPECT_EQ(meta["v"], 2);
  EXPECT_EQ(meta["etag"], "\"g1\"");
  EXPECT_EQ(meta["rev"], picture_rev(fixture_text("anim.gif")));
  EXPECT_EQ(*file_read(dir / "source"), fixture_text("anim.gif"));

  const auto before = snapshot(dir);
  // Leaves time for the clock to move on, so that a file rewritten with the same bytes would still
  // show another modification time.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  auto second = emblem_load(f.env(), url);
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(*second, *first);
  EXPECT_EQ(snapshot(dir), before);
  EXPECT_EQ(f.net.inner().hits("/e.png"), 1u);
}

TEST(EmblemCache, IncompleteFolderIsRebuiltFromSourceWithoutRequest) {
  CacheFixture f;
  f.net.inner().serve("/e.png", f.picture("still.png", "\"p1\""));
  const std::string url = f.net.url("/e.png");
  ASSERT_TRUE(emblem_load(f.env(), url));
  const fs::path dir = emblem_dir(f.data.path(), url);
  const std::string sheet40 = *file_read(dir / "em40.png");

  struct Case {
    const char* what;
    std::function<void()> spoil;
  };
  // The cases share one folder and run in order: each load has to repair the damage before the
  // next case spoils the folder again.
  const Case cases[] = {
      {"sheet of 40 missing", [&] { fs::remove(dir / "em40.png"); }},
      {"v written as 2.0", [&] {
         auto m = *read_meta(dir);
         m["v"] = 2.0;
         ASSERT_TRUE(write_meta(dir, m));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.spoil();
    auto got = emblem_load(f.env(), url);
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(*file_read(dir / "em40.png"), sheet40);
    const auto meta = *read_meta(dir);
    // Compared as text because 2.0 and 2 are equal as numbers; the dump shows that the record was
    // written anew with an integer.
    EXPECT_EQ(meta["v"].dump(), "2");
    // With no second request, the validators can come only from the old record, so a rebuild has
    // to carry them over.
    EXPECT_EQ(meta["etag"], "\"p1\"");
    EXPECT_EQ(meta["modified"], "Sun, 13 Dec 2026 10:00:00 GMT");
  }
  EXPECT_EQ(f.net.inner().hits("/e.png"), 1u);
}

TEST(EmblemCache, DownloadFailureIsLoggedAndAnswered) {
  CacheFixture f;
  f.net.inner().serve("/gone.png", test::status_only(404));
  const std::string url = f.net.url("/gone.png");
  auto got = emblem_load(f.env(), url);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), "HTTP 404");
  EXPECT_EQ(f.lines, std::vector<std::string>{"emblem " + url + ": HTTP 404"});
  // A failed first download must leave no folder behind.
  EXPECT_FALSE(fs::exists(emblem_dir(f.data.path(), url)));
}

TEST(EmblemCheck, AnswersFollowTheSite) {
  CacheFixture f;
  const std::string url = f.net.url("/e.png");
  EXPECT_EQ(emblem_recheck(f.env(), url).value(), json(nullptr));  // never fetched
  EXPECT_EQ(f.net.inner().requests().size(), 0u);

  f.net.inner().serve("/e.png", f.picture("still.png", "\"a\""));
  ASSERT_TRUE(emblem_load(f.env(), url));
  const fs::path dir = emblem_dir(f.data.path(), url);
  auto stored = *read_meta(dir);

  // 304: only "checked" may change; the stored validators were sent.
  CannedResponse same = test::status_only(304);
  // The tag differs from the stored one on purpose: the comparison below fails if a 304 replaces
  // the stored "a" with "b".
  same.headers = {{"ETag", "\"b\""}};
  f.net.inner().serve("/e.png", same);
  EXPECT_EQ(emblem_recheck(f.env(), url).value(), json(nullptr));
  EXPECT_EQ(f.net.inner().requests().back().header("if-none-match"), "\"a\"");
  auto after = *read_meta(dir);
  // Evens out the one field that may differ, so the comparison covers the whole rest of the
  // record.
  after["checked"] = stored["checked"];
  EXPECT_EQ(after, stored);

  // The same bytes again with new validators: refreshed, not rebuilt.
  f.net.inner().serve("/e.png", f.picture("still.png", "\"c\""));
  EXPECT_EQ(emblem_recheck(f.env(), url).value(), json(nullptr));
  EXPECT_EQ((*read_meta(dir))["etag"], "\"c\"");
  EXPECT_EQ((*read_meta(dir))["rev"], stored["rev"]);

  // A new picture: logged, rebuilt, answered.
  f.lines.clear();
  f.net.inner().serve("/e.png", f.picture("anim.gif", "\"d\""));
  auto changed = emblem_recheck(f.env(), url);
  ASSERT_TRUE(changed) << changed.error();
  ASSERT_FALSE(f.lines.empty());
  EXPECT_EQ(f.lines.front(), "emblem " + url + ": changed on the site");
  EXPECT_EQ((*changed)["rev"], picture_rev(fixture_text("anim.gif")));
  EXPECT_EQ(*changed, emblem_info(*read_meta(dir)));
}

TEST(EmblemCheck, RecordRebuiltDuringTheRequestIsNotOverwritten) {
  CacheFixture f;
  const std::string url = f.net.url("/e.png");
  f.net.inner().serve("/e.png", f.picture("still.png", "\"a\""));
  ASSERT_TRUE(emblem_load(f.env(), url));
  const fs::path dir = emblem_dir(f.data.path(), url);
  f.net.inner().serve("/e.png", test::status_only(304));

  Result<json> answer;
  {
    // The recheck must send its request without holding this lock; otherwise the wait below for
    // the second hit (the first was the load's) would never end.
    std::unique_lock held(f.lock);  // a rebuild is running
    std::thread check([&] { answer = emblem_recheck(f.env(), url); });
    while (f.net.inner().hits("/e.png") < 2) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    auto rebuilt = *read_meta(dir);
    // The record now describes another picture than the one the 304 was asked about, so that
    // answer must not touch it, not even "checked".
    rebuilt["rev"] = "0123456789ab";
    rebuilt["checked"] = 7;
    ASSERT_TRUE(write_meta(dir, rebuilt));
    // Released before the join: the recheck may be waiting for this lock, and joining while
    // holding it would hang.
    held.unlock();
    check.join();
  }
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, json(nullptr));
  const auto meta = *read_meta(dir);
  EXPECT_EQ(meta["rev"], "0123456789ab");
  EXPECT_EQ(meta["checked"], 7);
}

}  // namespace
}  // namespace hv
