#pragma once
// What the subcommands of hv-channel share: their entry points, the command-line reader and
// whole-file helpers.
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/result.hpp"

namespace hvchan {

namespace fs = std::filesystem;
using hv::Result;
using hv::Status;
using hv::fail;

// Positional arguments and "--name value" options. Every option takes one value; an option not
// in `lists` may be given once.
struct Options {
  std::vector<std::string> positional;
  std::map<std::string, std::vector<std::string>> values;

  std::optional<std::string> get(const std::string& name) const;
  std::vector<std::string> all(const std::string& name) const;
  bool has(const std::string& name) const { return values.contains(name); }
};

Result<Options> parse_options(const std::vector<std::string>& args, const std::set<std::string>& known,
                              const std::set<std::string>& lists = {});
Result<std::uint64_t> parse_unsigned(const std::string& option, const std::string& text,
                                     std::uint64_t max);

Result<std::string> read_whole(const fs::path& p);
// Writes through a temporary sibling and a rename, so that a reader never sees half a file.
Status write_whole(const fs::path& p, std::string_view bytes, fs::perms mode = fs::perms(0644));

// The subcommands; each answers the process exit code and prints its own errors.
int cmd_keygen(const std::vector<std::string>& args);
int cmd_sign(const std::vector<std::string>& args);
int cmd_manifest(const std::vector<std::string>& args);
int cmd_serve(const std::vector<std::string>& args);
int cmd_publish(const std::vector<std::string>& args);

}  // namespace hvchan
