// Channel benchmark: the verified download (GET over loopback from `hv-channel serve`, SHA-256
// while writing, size and digest check, rename) of a large file, beside a plain copy of the same
// bytes and `sha256sum` of the copy, measured in the same run; and the manifest fetch with its
// signature check. Prints figures; it is not a test.
//
//   hv-bench-channel [--mb N] [--runs N] [--manifest-runs N]
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "channel/download.hpp"
#include "channel/manifest.hpp"
#include "common/http.hpp"
#include "common/text.hpp"

// Sets up a signed channel in a temporary folder, serves it from a child process on loopback and
// times transfers against it. Setup runs in a fixed order: filler file, key pair, manifest,
// signature, server, then a first fetch whose manifest every later download uses. Each round then
// times the verified download, a bare GET and a local copy with its checksum, deleting the results
// before the next round. The times collect in lists of seconds, which are reduced to best and
// median only after the server has been stopped and the folder removed.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Uses the steady clock, so a change of the system time during a run cannot distort a figure.
double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Starts a program without waiting and returns its pid, or -1 when it could not be started. The
// caller has to reap the child with waitpid.
pid_t spawn(const std::vector<std::string>& args, const char* out_file = nullptr) {
  std::vector<char*> argv;
  // These pointers borrow the strings in args, which must stay alive until the spawn call returns;
  // the list has to end in a null pointer.
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (out_file) {
    // The file becomes the child's standard output first, and descriptor 2 is then duplicated from
    // it. In the other order, errors would still go to the parent's stream.
    posix_spawn_file_actions_addopen(&actions, 1, out_file, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  }
  pid_t pid = -1;
  // The p variant searches PATH, which is how the bare names cp and sha256sum are found.
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Runs a program to its end and returns its exit code. A failed start and a death by signal both
// give -1, so comparing with 0 catches every kind of failure.
int run(const std::vector<std::string>& args, const char* out_file = nullptr) {
  pid_t pid = spawn(args, out_file);
  if (pid < 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A file that cannot be opened reads as an empty string, which the wait for the port file relies
// on.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Fast filler bytes (xorshift), written in 1 MiB pieces.
void write_random_file(const fs::path& p, std::uint64_t bytes) {
  std::ofstream out(p, std::ios::binary);
  // 131,072 words of 8 bytes make the 1 MiB piece.
  std::vector<std::uint64_t> buf(1 << 17);
  // The start value is fixed, so every run writes the same bytes. It must not be zero, because
  // xorshift would then produce zeros forever.
  std::uint64_t x = 0x9E3779B97F4A7C15ull;
  for (std::uint64_t done = 0; done < bytes;) {
    for (auto& w : buf) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      w = x;
    }
    // The last piece is cut to what is left, so the file has exactly the requested length even
    // when that is no multiple of 1 MiB.
    const std::uint64_t n = std::min<std::uint64_t>(bytes - done, buf.size() * sizeof(std::uint64_t));
    out.write(reinterpret_cast<const char*>(buf.data()), static_cast<std::streamsize>(n));
    done += n;
  }
}

struct Stats {
  double best = 0, median = 0;
};

// Takes its own copy to sort and needs at least one value. The median is the element at size / 2:
// index 1 of 3, and index 100 of 200, the upper of the two middle ones.
Stats stats(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return {v.front(), v[v.size() / 2]};
}

// Divides by 1,048,576, so 200 MiB in 0.5 s prints as 400.
std::string rate(std::uint64_t bytes, double s) { return fmt::format("{:7.0f} MB/s", bytes / 1'048'576.0 / s); }

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t mb = 200;
  int runs = 3;
  int manifest_runs = 200;
  // Options are read as name and value pairs. An unknown name is skipped together with its value,
  // and a last name without a value is ignored.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--mb")) mb = std::strtoull(argv[i + 1], nullptr, 10);
    if (!std::strcmp(argv[i], "--runs")) runs = std::max(1, std::atoi(argv[i + 1]));
    if (!std::strcmp(argv[i], "--manifest-runs")) manifest_runs = std::max(1, std::atoi(argv[i + 1]));
  }
  const std::uint64_t size = mb * 1'048'576;
  const std::string tool = HV_CHANNEL_TOOL;

  // mkdtemp writes the final name into this array, so it cannot be a pointer to a literal.
  char tmpl[] = "/tmp/hv-bench-channel-XXXXXX";
  if (!::mkdtemp(tmpl)) return 1;
  const fs::path tmp = tmpl;
  // Only this subfolder is served; the keys, port file and request log stay beside it.
  const fs::path ch = tmp / "ch";
  fs::create_directories(ch);
  const fs::path blob = ch / "blob.bin";
  write_random_file(blob, size);

  // A signed channel offering the file, served on loopback by the channel tool.
  if (run({tool, "keygen", (tmp / "k").string(), (tmp / "k.pub").string()}, "/dev/null") != 0 ||
      run({tool, "manifest", ch.string(), "--launcher", "blob.bin"}) != 0 ||
      run({tool, "sign", (tmp / "k").string(), (ch / "manifest.json").string()}) != 0) {
    std::fprintf(stderr, "hv-channel failed\n");
    return 1;
  }
  const std::string key(hv::trim(slurp(tmp / "k.pub")));
  const pid_t server = spawn({tool, "serve", ch.string(), "--port-file", (tmp / "port").string(), "--log",
                              (tmp / "requests.log").string()},
                             "/dev/null");
  // Waits up to 500 x 10 ms = 5 s for the server. Looking for the newline, not just any content,
  // avoids parsing a half-written port number.
  for (int i = 0; i < 500 && slurp(tmp / "port").find('\n') == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const std::string url = fmt::format("http://127.0.0.1:{}/manifest.json", std::stoi(slurp(tmp / "port")));

  auto manifest = hv::manifest_fetch(url, key);
  if (!manifest || !manifest->launcher) {
    std::fprintf(stderr, "manifest: %s\n", manifest ? "no launcher entry" : manifest.error().c_str());
    ::kill(server, SIGTERM);
    return 1;
  }

  std::vector<double> verified, bare_get, copy, sum, copy_and_sum;
  for (int r = 0; r < runs; ++r) {
    // The verified download, progress callback included (the boot emits an event from it).
    const fs::path dest = tmp / "dest" / "blob.bin";
    std::uint64_t reports = 0;
    auto t = Clock::now();
    // The timing covers the whole call, and the callback only counts, so it adds next to nothing.
    auto ok = hv::channel_download(*manifest, *manifest->launcher, dest,
                                   [&](std::uint64_t, std::uint64_t) { ++reports; });
    verified.push_back(seconds_since(t));
    if (!ok) {
      std::fprintf(stderr, "download: %s\n", ok.error().c_str());
      break;
    }
    fs::remove(dest);

    // The same GET with the body thrown away: the loopback transfer alone.
    hv::HttpSink discard;
    // Reports success for every piece, so the transfer runs to its end.
    discard.body = [](std::span<const char>) -> hv::Status { return {}; };
    t = Clock::now();
    (void)hv::http_get_stream(fmt::format("http://127.0.0.1:{}/blob.bin", std::stoi(slurp(tmp / "port"))),
                              hv::channel_agent(), discard);
    bare_get.push_back(seconds_since(t));

    // A plain copy of the same bytes, then sha256sum of the copy.
    const fs::path copied = tmp / "copy.bin";
    t = Clock::now();
    run({"cp", blob.string(), copied.string()});
    copy.push_back(seconds_since(t));
    auto t2 = Clock::now();
    run({"sha256sum", copied.string()}, "/dev/null");
    sum.push_back(seconds_since(t2));
    // Measured from t, which was set before cp, so it spans both commands; t2 times the checksum
    // alone.
    copy_and_sum.push_back(seconds_since(t));
    fs::remove(copied);
  }

  std::vector<double> fetch, check, parse;
  const std::string body = slurp(ch / "manifest.json");
  const std::string sig = slurp(ch / "manifest.json.sig");
  for (int r = 0; r < manifest_runs; ++r) {
    auto t = Clock::now();
    auto m = hv::manifest_fetch(url, key);
    fetch.push_back(seconds_since(t));
    t = Clock::now();
    (void)hv::manifest_signature_check(body, sig, key);
    check.push_back(seconds_since(t));
    t = Clock::now();
    (void)hv::manifest_parse(body);
    parse.push_back(seconds_since(t));
    // Checked after all three times are stored, so each list has at least one value even when the
    // first fetch fails. The report prints the size of the list as the number of runs.
    if (!m) break;
  }
  ::kill(server, SIGTERM);
  ::waitpid(server, nullptr, 0);
  // With an error code, a failed cleanup does not throw and the figures are still printed.
  std::error_code ec;
  fs::remove_all(tmp, ec);

  const Stats v = stats(verified), g = stats(bare_get), c = stats(copy), s = stats(sum), cs = stats(copy_and_sum);
  fmt::print("channel benchmark: {} MiB file over loopback, {} runs (best / median), warm page cache\n", mb, runs);
  fmt::print("  verified download (GET, SHA-256, write, rename) {:7.3f} s / {:7.3f} s  {}\n", v.best, v.median,
             rate(size, v.best));
  fmt::print("  same GET, body discarded                        {:7.3f} s / {:7.3f} s  {}\n", g.best, g.median,
             rate(size, g.best));
  fmt::print("  cp of the same bytes                            {:7.3f} s / {:7.3f} s  {}\n", c.best, c.median,
             rate(size, c.best));
  fmt::print("  sha256sum of the copy                           {:7.3f} s / {:7.3f} s  {}\n", s.best, s.median,
             rate(size, s.best));
  fmt::print("  cp + sha256sum                                  {:7.3f} s / {:7.3f} s  {}\n", cs.best, cs.median,
             rate(size, cs.best));
  const Stats f = stats(fetch), k = stats(check), p = stats(parse);
  fmt::print("manifest ({} bytes), {} runs (best / median)\n", body.size(), fetch.size());
  fmt::print("  fetch + signature check + parse (two GETs)      {:7.3f} ms / {:7.3f} ms\n", f.best * 1e3,
             f.median * 1e3);
  fmt::print("  signature check alone                           {:7.3f} ms / {:7.3f} ms\n", k.best * 1e3,
             k.median * 1e3);
  fmt::print("  parse alone                                     {:7.3f} ms / {:7.3f} ms\n", p.best * 1e3,
             p.median * 1e3);
  return 0;
}
