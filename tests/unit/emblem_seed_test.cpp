// The demo's seed tool leaves what a download would: the shell then answers from its cache and
// never asks the site.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>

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

TEST(EmblemSeed, RefusesPlainHttpAndBadPictures) {
  UnitTmp data;
  const std::string junk = (data.path() / "junk.png").string();
  { std::ofstream(junk) << "not a picture"; }
  for (const std::string& args : {std::string(" --url http://x.example/a.png --file ") + quoted(junk),
                                  std::string(" --url https://x.example/a.png --file ") + quoted(junk),
                                  std::string(" --url https://x.example/a.png")}) {
    const std::string cmd =
        quoted(seed_exe()) + " --data " + quoted(data.path().string()) + args + " >/dev/null 2>&1";
    EXPECT_NE(std::system(cmd.c_str()), 0) << args;
  }
  EXPECT_FALSE(std::filesystem::exists(emblem_dir(data.path(), "https://x.example/a.png") / "meta.json"));
}

}  // namespace
}  // namespace hv
