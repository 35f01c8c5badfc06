// The demo's seed tool leaves what a download would: the shell then answers from its cache and
// never asks the site.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "common/file_read.hpp"
#include "emblem/emblem_cache.hpp"
#include "emblem/emblem_jobs.hpp"
#include "emblem_net_support.hpp"
#include "emblem_support.hpp"
#include "unit_tmp.hpp"

namespace hv {
namespace {

std::string quoted(const std::string& s) { return "'" + s + "'"; }

// The tool is built beside the unit tests.
std::string seed_exe() { return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "hv-emblem-seed").string(); }

TEST(EmblemSeed, SeededEntryIsAnsweredWithoutRequest) {
  test::EmblemNet net;
  UnitTmp seeded, fetched;
  const std::string picture = std::string(HV_FIXTURES) + "/emblem/demo/grove.webp";
  const std::string url = net.url("/grove.webp");
  net.inner().serve("/grove.webp", test::ok_body(*file_read(picture)));

  const std::string cmd = quoted(seed_exe()) + " --data " + quoted(seeded.path().string()) + " --url " +
                          quoted(url) + " --file " + quoted(picture) + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;

  std::mutex lock;
  auto answer = [&](const UnitTmp& data) { return emblem_load(EmblemEnv{data.path(), &lock, {}}, url); };
  auto from_seed = answer(seeded);
  ASSERT_TRUE(from_seed) << from_seed.error();
  EXPECT_EQ(net.inner().hits("/grove.webp"), 0u);
  EXPECT_EQ((*from_seed)["frames"], 6);

  // The same picture downloaded: the same answer and the same folder contents.
  auto from_site = answer(fetched);
  ASSERT_TRUE(from_site) << from_site.error();
  EXPECT_EQ(net.inner().hits("/grove.webp"), 1u);
  EXPECT_EQ(*from_seed, *from_site);
  for (const char* name : {"source", "em12.png", "em16.png", "em40.png", "em48.png"})
    EXPECT_EQ(file_read(emblem_dir(seeded.path(), url) / name), file_read(emblem_dir(fetched.path(), url) / name))
        << name;
}

// The core form: what the core's ready sheets leave in the cache once downloaded, so that
// `emblem_sheets` for the folder answers without a request; the tool prints the sheets'
// description as the core announces it.
TEST(EmblemSeed, CoreFormIsAnsweredAsTheCoresSheetsWithoutRequest) {
  test::EmblemNet net;
  UnitTmp seeded, fetched;
  const std::string picture = std::string(HV_FIXTURES) + "/emblem/demo/elm.png";
  const std::string folder = "/api/v1/emblems/elm/e1a20c7f/";
  const std::string base = net.url(folder);
  const std::string printed = (seeded.path() / "described.json").string();
  const std::string cmd = quoted(seed_exe()) + " --data " + quoted(seeded.path().string()) + " --url " +
                          quoted(base) + " --file " + quoted(picture) + " --core-rev e1a20c7f > " + quoted(printed);
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  const json described = json::parse(*file_read(printed), nullptr, false);
  ASSERT_TRUE(described.is_object()) << *file_read(printed);
  EXPECT_EQ(described["base"], base);
  EXPECT_EQ(described["frames"], 10);
  const CoreSheetsArgs args{base,
                            described["rev"].get<std::string>(),
                            described["frames"].get<std::uint64_t>(),
                            described["cols"].get<std::uint64_t>(),
                            described["rows"].get<std::uint64_t>(),
                            described["delays"].get<std::vector<std::uint64_t>>(),
                            described["sizes"].get<std::vector<std::uint64_t>>()};

  std::mutex lock;
  auto answer = [&](const UnitTmp& data) { return emblem_sheets_load(EmblemEnv{data.path(), &lock, {}}, args); };
  auto from_seed = answer(seeded);
  ASSERT_TRUE(from_seed) << from_seed.error();
  EXPECT_TRUE(net.inner().requests().empty());
  EXPECT_EQ((*from_seed)["rev"], "e1a20c7f");
  EXPECT_FALSE(std::filesystem::exists(emblem_dir(seeded.path(), base) / "source"));

  // The same sheets from the core's emblem service: the same answer and the same record.
  for (int s : {12, 16, 40, 48}) {
    const std::string name = "em" + std::to_string(s) + ".png";
    net.inner().serve(folder + name, test::ok_body(*file_read(emblem_dir(seeded.path(), base) / name)));
  }
  auto from_core = answer(fetched);
  ASSERT_TRUE(from_core) << from_core.error();
  EXPECT_EQ(net.inner().requests().size(), 4u);
  EXPECT_EQ(*from_seed, *from_core);
  auto seeded_meta = *read_meta(emblem_dir(seeded.path(), base));
  auto fetched_meta = *read_meta(emblem_dir(fetched.path(), base));
  seeded_meta.erase("checked");
  fetched_meta.erase("checked");
  EXPECT_EQ(seeded_meta, fetched_meta);
}

// The demo seeds its data folder at every start: an entry that is whole stays as the shell kept
// it (its record untouched), and one that lost a sheet or is of another revision is built again.
TEST(EmblemSeed, KeepsAWholeEntryAndMendsABrokenOne) {
  UnitTmp data;
  const std::string demo = std::string(HV_FIXTURES) + "/emblem/demo/";
  struct Case {
    const char* name;
    std::string url, file, rev;
  };
  const std::vector<Case> cases = {
      {"a picture", "https://cdn.halvoren.example/emblems/vorn.png", demo + "vorn.png", ""},
      {"the core's sheets", "https://cdn.halvoren.example/api/v1/emblems/elm/e1a20c7f/", demo + "elm.png", "e1a20c7f"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto seed = [&](const std::string& rev) {
      const std::string cmd = quoted(seed_exe()) + " --data " + quoted(data.path().string()) + " --url " + quoted(c.url) +
                              " --file " + quoted(c.file) + (rev.empty() ? "" : " --core-rev " + rev) + " >/dev/null 2>&1";
      return std::system(cmd.c_str());
    };
    ASSERT_EQ(seed(c.rev), 0);
    const auto folder = emblem_dir(data.path(), c.url);
    // What the shell keeps in the record after answering from it.
    json kept = *read_meta(folder);
    kept["checked"] = 12345;
    kept["color"] = "#3a6b35";
    ASSERT_TRUE(write_meta(folder, kept));
    ASSERT_EQ(seed(c.rev), 0);
    EXPECT_EQ(*read_meta(folder), kept);

    std::filesystem::remove(folder / "em16.png");
    ASSERT_EQ(seed(c.rev), 0);
    EXPECT_TRUE(std::filesystem::exists(folder / "em16.png"));
    EXPECT_NE(read_meta(folder)->value("checked", 0), 12345);
  }
}

TEST(EmblemSeed, RefusesPlainHttpAndBadPictures) {
  UnitTmp data;
  const std::string junk = (data.path() / "junk.png").string();
  { std::ofstream(junk) << "not a picture"; }
  for (const std::string& args : {std::string(" --url http://x.example/a.png --file ") + quoted(junk),
                                  std::string(" --url https://x.example/a.png --file ") + quoted(junk),
                                  std::string(" --url https://x.example/a.png"),
                                  std::string(" --core-rev abc123 --url https://x.example/em/abc123/ --file ") +
                                      quoted(std::string(HV_FIXTURES) + "/emblem/demo/elm.png")}) {
    const std::string cmd =
        quoted(seed_exe()) + " --data " + quoted(data.path().string()) + args + " >/dev/null 2>&1";
    EXPECT_NE(std::system(cmd.c_str()), 0) << args;
  }
  EXPECT_FALSE(std::filesystem::exists(emblem_dir(data.path(), "https://x.example/a.png") / "meta.json"));
}

}  // namespace
}  // namespace hv
