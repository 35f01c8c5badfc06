#pragma once
#include <stdlib.h>

#include <filesystem>
#include <string>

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
