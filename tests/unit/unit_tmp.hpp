#pragma once
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

// A fresh temporary folder for one test, removed at its end.
class UnitTmp {
 public:
  UnitTmp() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "hvunit-XXXXXX").string();
    path_ = ::mkdtemp(tmpl.data()) ? std::filesystem::path(tmpl) : std::filesystem::path();
  }
  ~UnitTmp() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The whole content of a file ("" when it cannot be read).
inline std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Writes a file whole, making its folders first.
inline void write_text_file(const std::filesystem::path& p, std::string_view text) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

// Makes a folder one that nothing can be created in, renamed in or deleted from, for this user and
// for root alike (root passes mode bits, so it gets the immutable attribute); `on` false undoes it.
inline bool folder_pin(const std::filesystem::path& dir, bool on) {
  if (::geteuid() == 0)
    return std::system(("chattr " + std::string(on ? "+i" : "-i") + " '" + dir.string() + "'").c_str()) == 0;
  namespace fs = std::filesystem;
  fs::permissions(dir, on ? fs::perms::owner_read | fs::perms::owner_exec : fs::perms::owner_all);
  return true;
}
