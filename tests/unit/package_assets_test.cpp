// The asset provider while a downloaded package is served: only files below its folder, after
// percent-decoding, whatever the key or a symbolic link says; no fallback to the built-in table.
#include <gtest/gtest.h>

#include "platform/served_dir.hpp"
#include "shell/package_assets.hpp"
#include "unit_tmp.hpp"

using namespace hv;
namespace fs = std::filesystem;

namespace {

class PackageAssetsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pkg_ = tmp_.path() / "ui" / "0.9.0";
    write_text_file(pkg_ / "index.html", "<!doctype html><p>package index</p>");
    write_text_file(pkg_ / "assets" / "app.js", "package script");
    write_text_file(tmp_.path() / "ui" / "secret.txt", "SECRET");
    fs::create_symlink("../secret.txt", pkg_ / "out-relative");
    fs::create_symlink(tmp_.path() / "ui" / "secret.txt", pkg_ / "out-absolute");
    fs::create_symlink("..", pkg_ / "up");
    fs::create_symlink("assets/app.js", pkg_ / "inside");
    auto dir = ServedDir::open(pkg_);
    ASSERT_TRUE(dir) << dir.error();
    dir_ = *dir;
  }

  UnitTmp tmp_;
  fs::path pkg_;
  std::shared_ptr<const ServedDir> dir_;
};

TEST_F(PackageAssetsTest, ReadsOnlyBelowTheFolderInBothModes) {
  struct Case {
    const char* key;
    std::optional<std::string> bytes;
  } cases[] = {
      {"/assets/app.js", "package script"},
      {"//assets/app.js", "package script"},
      {"/inside", "package script"},  // a link that stays inside is followed
      {"/../secret.txt", std::nullopt},
      {"/assets/../../secret.txt", std::nullopt},
      {"/assets\\..\\..\\secret.txt", std::nullopt},
      {"/assets/..", std::nullopt},
      {"/out-relative", std::nullopt},
      {"/out-absolute", std::nullopt},
      {"/up/secret.txt", std::nullopt},
      {"/missing.js", std::nullopt},
      {"/assets", std::nullopt},  // a folder is no file
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(package_asset_get(*dir_, c.key), c.bytes);
    std::string rel = c.key;
    while (!rel.empty() && rel.front() == '/') rel.erase(0, 1);
    // Without the ".." check in front, each way of resolving keeps to the folder on its own.
    EXPECT_EQ(dir_->read(rel, BeneathMode::Auto), c.bytes);
    EXPECT_EQ(dir_->read(rel, BeneathMode::Canonical), c.bytes);
  }
}

TEST_F(PackageAssetsTest, ServedPackageAnswersEveryRequestWithoutTheBuiltInTable) {
  auto ui = std::make_shared<UiOverride>();
  PackageSource source(std::make_shared<TableSource>(embedded_assets()), ui);

  // The built-in table while no package is served: its index.html carries script hashes.
  AssetResponse builtin = asset_serve(source, "/");
  ASSERT_EQ(builtin.status, 200);
  EXPECT_EQ(builtin.body, TableSource(embedded_assets()).bytes("/index.html"));

  ui->set(dir_);
  struct Case {
    const char* path;
    std::string body;
  } cases[] = {
      {"/assets/app.js", "package script"},
      {"/../secret.txt", "<!doctype html><p>package index</p>"},
      {"/%2e%2e/secret.txt", "<!doctype html><p>package index</p>"},
      {"/assets/%2E%2E/%2e%2e/secret.txt", "<!doctype html><p>package index</p>"},
      {"/out-relative", "<!doctype html><p>package index</p>"},
      {"/about.html", "<!doctype html><p>package index</p>"},  // only in the built-in table
      {"/missing", "<!doctype html><p>package index</p>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    AssetResponse r = asset_serve(source, c.path);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, c.body);
  }
  AssetResponse page = asset_serve(source, "/");
  ASSERT_EQ(page.content_type, "text/html");
  for (const auto& [name, value] : page.headers)
    if (name == "Content-Security-Policy") EXPECT_EQ(value, kContentSecurityPolicy);
  EXPECT_EQ(source.script_hashes("/index.html"), "");
  EXPECT_EQ(source.script_hashes("/inline.html"), "");

  ui->set(nullptr);
  EXPECT_NE(source.script_hashes("/inline.html"), "");
}

TEST_F(PackageAssetsTest, PackageWithoutAnIndexAnswersNotFound) {
  fs::remove(pkg_ / "index.html");
  auto ui = std::make_shared<UiOverride>();
  ui->set(dir_);
  PackageSource source(std::make_shared<TableSource>(embedded_assets()), ui);
  EXPECT_EQ(asset_serve(source, "/../secret.txt").status, 404);
}

}  // namespace
