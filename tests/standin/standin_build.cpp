// A stand-in for a new shell build started by a self-update: it records how it was started and
// then behaves as the test asks through HV_STANDIN_BUILD:
//   "exit3"  exits at once with code 3;
//   "silent" never proves itself (sleeps until it is stopped);
//   "prove"  writes "ok" into the file HV_UPDATE_MARKER names, as the real shell_ready does;
//   "clean"  runs the real leftovers cleaner over its own folder while holding the lock on its
//            own file, as a new build's start-up does, and then exits with code 3;
//   "finish" looks at the unfinished update in the data folder HV_DATA_DIR names, as a start
//            does, and then exits with code 0;
//   "finish-as-child" the same after putting its own pid into the record as the new build's
//            (a pid reused by the start that reads the record).
// The record goes to HV_STANDIN_REPORT: {"args": [...], "from": ..., "marker": ..., "pid": ...}.
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include <unistd.h>

#include "channel/leftovers.hpp"
#include "channel/update_pending.hpp"
#include "common/json.hpp"
#include "platform/exe_lock.hpp"

namespace {

hv::json env_or_null(const char* name) {
  const char* v = std::getenv(name);
  return v ? hv::json(v) : hv::json(nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  hv::json args = hv::json::array();
  for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
  if (const char* report = std::getenv("HV_STANDIN_REPORT")) {
    std::ofstream(report, std::ios::trunc)
        << hv::json{{"args", args}, {"from", env_or_null("HV_UPDATED_FROM")}, {"marker", env_or_null("HV_UPDATE_MARKER")},
                   {"pid", ::getpid()}}
               .dump();
  }
  const std::string mode = std::getenv("HV_STANDIN_BUILD") ? std::getenv("HV_STANDIN_BUILD") : "";
  if (mode == "exit3") return 3;
  if (mode == "silent") {
    std::this_thread::sleep_for(std::chrono::minutes(10));
    return 0;
  }
  if (mode == "prove") {
    const char* marker = std::getenv("HV_UPDATE_MARKER");
    if (!marker) return 4;
    std::ofstream(marker, std::ios::binary) << "ok";
    return 0;
  }
  if (mode == "finish" || mode == "finish-as-child") {
    const char* data = std::getenv("HV_DATA_DIR");
    if (!data) return 4;
    if (mode == "finish-as-child") {
      auto swap = hv::pending_read(data);
      if (!swap) return 4;
      swap->child = ::getpid();
      if (!hv::pending_write(data, *swap)) return 4;
    }
    (void)hv::update_pending_finish(data, [](std::string_view) {});
    return 0;
  }
  if (mode == "clean") {
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    (void)hv::exe_lock_hold(self);
    hv::leftovers_clean_pass(self.parent_path(), self.filename().string());
    return 3;
  }
  return 5;
}
