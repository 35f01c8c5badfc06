/*
 * Saves settings into temporary folders, then reads the file back both as raw bytes and through
 * settings_load. The raw read fixes the exact text on disk, while the load proves the round trip.
 * A refused or failed save must answer an error text and leave what was there, and unusable
 * content must load as an empty object instead of an error. Checks on "settings.json.tmp" cover
 * the step before the rename.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "desktop/settings.hpp"
#include "unit_tmp.hpp"

using namespace hv;
namespace fs = std::filesystem;

namespace {

void write_file(const fs::path& p, std::string_view text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
}

// Masks off the file type, so a regular file with st_mode 0100600 gives 0600. A failed stat gives
// 0, which cannot pass for the expected 0600.
unsigned mode_of(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

}  // namespace

TEST(Settings, SavedObjectIsPrettyPrintedSortedAndLoadsBack) {
  struct Case {
    json value;
    std::string file;
  } cases[] = {
      {json::object(), "{}"},
      {{{"zoom", 1.5}, {"audio", {{"volume", 80}, {"muted", false}}}, {"name", "Вася"}, {"tags", {1, "x"}}},
       "{\n  \"audio\": {\n    \"muted\": false,\n    \"volume\": 80\n  },\n  \"name\": \"Вася\",\n"
       "  \"tags\": [\n    1,\n    \"x\"\n  ],\n  \"zoom\": 1.5\n}"},
  };
  for (const auto& c : cases) {
    UnitTmp tmp;
    ASSERT_TRUE(settings_save(tmp.path(), c.value).has_value());
    // The keys are given as zoom, audio, name, tags but must come out sorted at both levels, with
    // non-ASCII text unescaped and no newline at the end.
    EXPECT_EQ(slurp(tmp.path() / "settings.json"), c.file);
    EXPECT_EQ(settings_load(tmp.path()), c.value);
    // A plainly created file under umask 022 would have 0644, so this fails if the save stops
    // narrowing the mode.
    EXPECT_EQ(mode_of(tmp.path() / "settings.json"), 0600u);
    EXPECT_FALSE(fs::exists(tmp.path() / "settings.json.tmp"));
  }
}

TEST(Settings, NonObjectIsRefusedAndTheFileStaysAsItWas) {
  UnitTmp tmp;
  const std::string old = "{\n  \"keep\": true\n}";
  write_file(tmp.path() / "settings.json", old);
  for (const json& value : {json::array({1, 2}), json(nullptr), json("text"), json(5), json(true)}) {
    auto r = settings_save(tmp.path(), value);
    ASSERT_FALSE(r.has_value()) << value.dump();
    EXPECT_EQ(r.error(), "settings must be an object");
    EXPECT_EQ(slurp(tmp.path() / "settings.json"), old);
    EXPECT_FALSE(fs::exists(tmp.path() / "settings.json.tmp"));
  }
}

TEST(Settings, MissingOrBrokenFileLoadsAsEmptyObject) {
  // "", "not json" and the cut-off object fail to parse; the other four are valid JSON but not
  // objects. Both kinds must end as {}.
  const char* contents[] = {"", "[1, 2]", "not json", "\"text\"", "42", "{\"a\": ", "null"};
  for (const char* text : contents) {
    UnitTmp tmp;
    write_file(tmp.path() / "settings.json", text);
    EXPECT_EQ(settings_load(tmp.path()), json::object()) << text;
  }
  UnitTmp missing;
  EXPECT_EQ(settings_load(missing.path()), json::object());
  EXPECT_EQ(settings_load(missing.path() / "no-such-folder"), json::object());
  UnitTmp folder;
  fs::create_directory(folder.path() / "settings.json");
  EXPECT_EQ(settings_load(folder.path()), json::object());
}

// A crash between writing the temporary file and the rename leaves "settings.json.tmp" behind,
// possibly half written: loading ignores it, and the next save replaces it.
TEST(Settings, LeftoverTemporaryFileDoesNotBreakLoadingOrSaving) {
  UnitTmp tmp;
  ASSERT_TRUE(settings_save(tmp.path(), {{"lang", "ru"}}).has_value());
  write_file(tmp.path() / "settings.json.tmp", "{\"lang\": \"e");
  // A rename keeps the mode of its source, so reusing this 0644 leftover as it is would break the
  // 0600 check at the end.
  fs::permissions(tmp.path() / "settings.json.tmp", fs::perms(0644));
  EXPECT_EQ(settings_load(tmp.path()), (json{{"lang", "ru"}}));
  ASSERT_TRUE(settings_save(tmp.path(), {{"lang", "en"}}).has_value());
  EXPECT_EQ(settings_load(tmp.path()), (json{{"lang", "en"}}));
  EXPECT_FALSE(fs::exists(tmp.path() / "settings.json.tmp"));
  EXPECT_EQ(mode_of(tmp.path() / "settings.json"), 0600u);
}

TEST(Settings, FileErrorsAnswerTheirTextAndKeepTheOldFile) {
  // The data folder is missing: the temporary file cannot be created.
  UnitTmp tmp;
  auto r = settings_save(tmp.path() / "gone", {{"a", 1}});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "No such file or directory");

  // "settings.json" is a folder with something in it: the rename fails and the folder stays.
  UnitTmp blocked;
  // The inner folder lets the last check see that the contents survived too, not just the name.
  fs::create_directories(blocked.path() / "settings.json" / "inside");
  r = settings_save(blocked.path(), {{"a", 1}});
  ASSERT_FALSE(r.has_value());
  EXPECT_FALSE(r.error().empty());
  EXPECT_TRUE(fs::is_directory(blocked.path() / "settings.json" / "inside"));
}
