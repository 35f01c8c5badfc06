#pragma once
// The bodies of the emblem commands. Each runs on a thread of its own and blocks; `lock` keeps
// the jobs that read and write cache folders one at a time.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "common/json.hpp"
#include "common/result.hpp"
#include "emblem/emblem_cache.hpp"

namespace hv {

struct EmblemEnv {
  std::filesystem::path data_dir;
  std::mutex* lock = nullptr;
  EmblemLog log;
};

// emblem_get: the cached emblem when its folder is complete, else rebuilt from "source", else
// downloaded and built.
Result<json> emblem_load(const EmblemEnv& env, const std::string& url);
// emblem_check: null when nothing is cached or nothing changed, else the rebuilt emblem.
Result<json> emblem_recheck(const EmblemEnv& env, const std::string& url);

struct CoreSheetsArgs {
  std::string base;
  std::string rev;
  std::uint64_t frames = 0, cols = 0, rows = 0;
  std::vector<std::uint64_t> delays;
  std::vector<std::uint64_t> sizes;
};

// emblem_sheets: the core's ready sheets checked, downloaded and recorded.
Result<json> emblem_sheets_load(const EmblemEnv& env, const CoreSheetsArgs& args);

}  // namespace hv
