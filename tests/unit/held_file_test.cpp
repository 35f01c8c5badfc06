// A published file that its writer holds for its life: a second publisher leaves it alone while
// it is held, and replaces a file that nobody holds.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "platform/held_file.hpp"
#include "unit_tmp.hpp"

using namespace hv;


TEST(HeldFile, AHeldFileStaysAndAnUnheldOneIsReplaced) {
  UnitTmp tmp;
  const auto path = tmp.path() / "inbox.json";
  // A file some ended process left: nobody holds it.
  std::ofstream(path) << "old";
  auto first = held_file_publish(path, "first", false);
  EXPECT_FALSE(first.error) << first.error.message();
  EXPECT_EQ(first.state, HeldPublish::Published);
  EXPECT_EQ(slurp(path), "first");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600);

  // The lock belongs to the open file, so a second publisher in this same process meets it as
  // another process would.
  auto second = held_file_publish(path, "second", false);
  EXPECT_FALSE(second.error) << second.error.message();
  EXPECT_EQ(second.state, HeldPublish::HeldElsewhere);
  EXPECT_EQ(slurp(path), "first");
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(tmp.path())) files += e.is_regular_file();
  EXPECT_EQ(files, 1);

  // No file at all: it is made.
  const auto fresh = tmp.path() / "fresh.json";
  EXPECT_EQ(held_file_publish(fresh, "x", false).state, HeldPublish::Published);
  EXPECT_EQ(slurp(fresh), "x");
  // A missing folder is an error and writes nothing.
  auto missing = held_file_publish(tmp.path() / "no" / "f.json", "x", false);
  EXPECT_TRUE(missing.error);
}
