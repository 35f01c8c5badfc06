// The page-level relay benchmark: the real shell with a benchmark page (relay-page/) and three
// commands of its own. The page alternates blocks of bridge echoes and core-link round trips
// (see relay-page/assets/relay.js); this program prints p50 and p99 of both and exits.
//   bench_config()            {lines, block, warmup} from HV_BENCH_LINES, HV_BENCH_BLOCK,
//                             HV_BENCH_WARMUP
//   bench_echo(seq)           answers at once and notes when the call arrived
//   bench_done(failure)       reads the peer's arrival times, prints the figures, exits
// A round trip is timed as the span between two consecutive requests of one block where they
// arrive: the page sends the next one as soon as the answer of the last is in, so that span
// holds one whole page -> shell (-> peer -> shell) -> page turn.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "bench_lines.hpp"
#include "shell/startup.hpp"

namespace {

using hvbench::now_ns;

using Arrivals = std::vector<std::pair<std::int64_t, std::int64_t>>;  // (sequence, ns)

std::uint64_t env_number(const char* name, std::uint64_t fallback) {
  const char* v = std::getenv(name);
  if (!v || !*v) return fallback;
  const long long n = std::atoll(v);
  return n > 0 ? static_cast<std::uint64_t>(n) : fallback;
}

// Spans between arrivals whose sequence numbers follow each other, past the warm-up's numbers.
std::vector<std::int64_t> spans(const Arrivals& a, std::int64_t warmup_ids) {
  std::vector<std::int64_t> out;
  for (std::size_t i = 1; i < a.size(); ++i)
    if (a[i - 1].first > warmup_ids && a[i].first == a[i - 1].first + 1) out.push_back(a[i].second - a[i - 1].second);
  return out;
}

std::uint64_t lines() { return env_number("HV_BENCH_LINES", 3000); }
std::uint64_t block() { return env_number("HV_BENCH_BLOCK", 100); }
std::uint64_t warmup() { return env_number("HV_BENCH_WARMUP", 300); }

double quantile_us(std::vector<std::int64_t> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t i = std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())));
  return static_cast<double>(v[i]) / 1000.0;
}

Arrivals read_peer(const char* path) {
  Arrivals a;
  if (!path) return a;
  std::ifstream in(path);
  long long id = 0, t = 0;
  while (in >> id >> t) a.emplace_back(id, t);
  return a;
}

Arrivals* echo_arrivals = new Arrivals;

}  // namespace

int main(int argc, char** argv) {
  echo_arrivals->reserve(1 << 16);
  hv::ShellExtras extras;
  extras.add_commands = [](hv::CommandRegistry& registry) {
    using hv::ArgType;
    registry.add_extra({"bench_config", {}, hv::Runs::Main}, [](const hv::CommandCall&) {
      return hv::Result<hv::json>(hv::json{{"lines", lines()}, {"block", block()}, {"warmup", warmup()}});
    });
    registry.add_extra({"bench_echo", {{"seq", ArgType::U64}}, hv::Runs::Main}, [](const hv::CommandCall& c) {
      const auto seq = static_cast<std::int64_t>(c.uint("seq"));
      echo_arrivals->emplace_back(seq, now_ns());
      return hv::Result<hv::json>(hv::json(seq));
    });
    registry.add_extra({"bench_done", {{"failure", ArgType::Text}}, hv::Runs::Main},
                       [](const hv::CommandCall& c) -> hv::Result<hv::json> {
                         const std::string failure = c.text("failure");
                         if (!failure.empty()) {
                           std::fprintf(stderr, "page relay benchmark failed: %s\n", failure.c_str());
                           std::fflush(stderr);
                           c.app().exit(1);
                         }
                         // The page numbers the warm-up's echoes and requests first.
                         const auto warm = static_cast<std::int64_t>(2 * warmup());
                         const auto echo = spans(*echo_arrivals, warm);
                         const auto link = spans(read_peer(std::getenv("HV_BENCH_PEER_OUT")), warm);
                         std::printf("\nPage round trip in the real webview (bridge echo and core link interleaved)\n");
                         std::printf("  %llu trips per path in blocks of %llu, after %llu warm-up trips each;\n",
                                     static_cast<unsigned long long>(lines()), static_cast<unsigned long long>(block()),
                                     static_cast<unsigned long long>(warmup()));
                         std::printf("  one page -> shell -> page turn, timed where the requests arrive\n\n");
                         std::printf("  %-28s %8s %9s %9s\n", "path", "trips", "p50 us", "p99 us");
                         std::printf("  %-28s %8zu %9.1f %9.1f\n", "bridge echo", echo.size(),
                                     quantile_us(echo, 0.50), quantile_us(echo, 0.99));
                         std::printf("  %-28s %8zu %9.1f %9.1f\n", "core_send -> peer -> \"core\"", link.size(),
                                     quantile_us(link, 0.50), quantile_us(link, 0.99));
                         std::printf("\n");
                         std::fflush(stdout);
                         c.app().exit(echo.empty() || link.empty() ? 1 : 0);
                         return hv::json(nullptr);  // not reached: exit ends the process
                       });
  };
  hv::shell_main(argc, argv, &extras);
  return 0;
}
