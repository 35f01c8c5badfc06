// The application icon installed from an asset table into the user's hicolor theme.
#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <vector>

#include "common/file_read.hpp"
#include "desktop/app_icon.hpp"
#include "unit_tmp.hpp"

using namespace hv;
namespace fs = std::filesystem;

namespace {

// An asset table of stand-in logo files ("logo <n>"), stored as brotli streams like the real one.
struct LogoTable {
  std::vector<std::string> keys, streams;
  std::vector<AssetEntry> entries;
  AssetTable table;
  explicit LogoTable(std::span<const int> sizes) {
    for (int n : sizes) {
      const std::string bytes = fmt::format("logo {}", n);
      std::string out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16, '\0');
      std::size_t len = out.size();
      BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                            reinterpret_cast<const uint8_t*>(bytes.data()), &len, reinterpret_cast<uint8_t*>(out.data()));
      out.resize(len);
      keys.push_back(fmt::format("/assets/logo/hv-{}.png", n));
      streams.push_back(out);
    }
    // The table is sorted by key in byte order: "hv-112" comes before "hv-16".
    std::vector<std::size_t> order(keys.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](auto a, auto b) { return keys[a] < keys[b]; });
    for (auto i : order)
      entries.push_back({keys[i], reinterpret_cast<const unsigned char*>(streams[i].data()), streams[i].size(),
                         fmt::format("logo {}", sizes[i]).size()});
    table.entries = entries;
  }
};

EnvLookup env_of(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](const char* name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

unsigned mode_of(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

}  // namespace

TEST(AppIcon, InstallsEveryLogoSizeIntoTheUsersHicolorTheme) {
  UnitTmp tmp;
  LogoTable logos(kLogoSizes);
  // A relative XDG_DATA_HOME is ignored: the icons go below the home folder.
  for (auto [data, base] : {std::pair{std::string("/"), fs::path()}, {"rel/data", fs::path(".local/share")}}) {
    SCOPED_TRACE(data);
    const fs::path root = data == "/" ? tmp.path() / "data" : tmp.path() / "home" / base;
    auto env = env_of({{"HOME", (tmp.path() / "home").string()},
                       {"XDG_DATA_HOME", data == "/" ? (tmp.path() / "data").string() : data}});
    ASSERT_TRUE(app_icon_install(logos.table, env).has_value());
    for (int n : kLogoSizes) {
      const fs::path file = root / "icons/hicolor" / fmt::format("{0}x{0}", n) / "apps/net.halvoren.shell.png";
      EXPECT_EQ(app_icon_path(env, n).value(), file);
      EXPECT_EQ(file_read(file).value_or("missing"), fmt::format("logo {}", n));
      EXPECT_EQ(mode_of(file), 0644u);
    }
    // Installing again over the same pictures is fine.
    EXPECT_TRUE(app_icon_install(logos.table, env).has_value());
  }
}

TEST(AppIcon, FailsOnAMissingPictureOrAnUnwritableFolder) {
  UnitTmp tmp;
  const int some[] = {16, 24};
  LogoTable partial(some);
  auto env = env_of({{"XDG_DATA_HOME", tmp.path().string()}});
  EXPECT_EQ(app_icon_install(partial.table, env).error(), "no picture /assets/logo/hv-32.png");

  UnitTmp other;
  LogoTable logos(kLogoSizes);
  // "icons" is a file, so no folder can be made below it.
  { std::ofstream(other.path() / "icons") << "x"; }
  EXPECT_FALSE(app_icon_install(logos.table, env_of({{"XDG_DATA_HOME", other.path().string()}})).has_value());
}
