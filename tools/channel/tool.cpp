/*
 * Turns an argument list into options and positional words, checks numbers, and reads and writes
 * whole files for the subcommands. parse_options fills an Options, and get and all read it back
 * afterwards. Failures come back as values with a ready message, so the caller picks the exit
 * status. File contents are held in memory as a whole, and a write shows up under its final name
 * in one step or not at all.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "tool.hpp"

namespace hvchan {

std::optional<std::string> Options::get(const std::string& name) const {
  auto it = values.find(name);
  if (it == values.end() || it->second.empty()) return std::nullopt;
  return it->second.back();
}

std::vector<std::string> Options::all(const std::string& name) const {
  auto it = values.find(name);
  return it == values.end() ? std::vector<std::string>{} : it->second;
}

Result<Options> parse_options(const std::vector<std::string>& args, const std::set<std::string>& known,
                              const std::set<std::string>& lists) {
  Options out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (!a.starts_with("--")) {
      out.positional.push_back(a);
      continue;
    }
    std::string name = a.substr(2);
    if (!known.contains(name)) return fail(fmt::format("unknown option {}", a));
    if (i + 1 >= args.size()) return fail(fmt::format("{} needs a value", a));
    if (out.values.contains(name) && !lists.contains(name))
      return fail(fmt::format("{} given twice", a));
    // The value is taken as it is, even when it starts with "--"; ++i keeps it from being read
    // again as an argument.
    out.values[name].push_back(args[++i]);
  }
  return out;
}

Result<std::uint64_t> parse_unsigned(const std::string& option, const std::string& text,
                                     std::uint64_t max) {
  std::uint64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // from_chars accepts no sign or leading space here and stops at the first character that is no
  // digit, so the test on end refuses "80x".
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || v > max)
    return fail(fmt::format("--{}: \"{}\" is not a number from 0 to {}", option, text, max));
  return v;
}

Result<std::string> read_whole(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return fail(fmt::format("{}: {}", p.string(), std::strerror(errno)));
  std::ostringstream ss;
  ss << in.rdbuf();
  // An empty file sets the fail bit of ss, not the bad bit of in, so it comes back as empty text
  // and not as an error.
  if (in.bad()) return fail(fmt::format("{}: read failed", p.string()));
  return std::move(ss).str();
}

Status write_whole(const fs::path& p, std::string_view bytes, fs::perms mode) {
  fs::path tmp = p;
  tmp += fmt::format(".tmp-{}", ::getpid());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd < 0) return fail(fmt::format("{}: {}", tmp.string(), std::strerror(errno)));
  // The mode of a file that was already there is set as well, and the umask does not apply.
  bool ok = ::fchmod(fd, static_cast<mode_t>(mode)) == 0;
  for (std::size_t done = 0; ok && done < bytes.size();) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  // Saved now, because close and unlink may change errno before the message is built.
  int err = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && ::rename(tmp.c_str(), p.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    ::unlink(tmp.c_str());
    return fail(fmt::format("{}: {}", p.string(), std::strerror(err)));
  }
  return {};
}

}  // namespace hvchan
