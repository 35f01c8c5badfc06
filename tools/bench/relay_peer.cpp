// The loopback peer of the page-level relay benchmark, started by the shell in place of Java
// (HV_JAVA names it; it ignores its arguments). It reads HV_LINK_PORT and HV_LINK_TOKEN like a
// core, sends its hello and answers every request {"id":N,...} with {"id":N,"ok":true}. It notes
// when each "bench.ping" arrives; on "bench.done" it writes those times to HV_BENCH_PEER_OUT
// ("<id> <ns>" lines) before it answers. It ends with its connection.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench_lines.hpp"
#include "platform/socket.hpp"

namespace {

using hvbench::number_after;
using hvbench::now_ns;

}  // namespace

int main() {
  const char* port = std::getenv("HV_LINK_PORT");
  const char* token = std::getenv("HV_LINK_TOKEN");
  const char* out = std::getenv("HV_BENCH_PEER_OUT");
  if (!port || !token || !out) {
    std::fprintf(stderr, "relay peer: HV_LINK_PORT, HV_LINK_TOKEN and HV_BENCH_PEER_OUT are needed\n");
    return 2;
  }
  auto s = hv::TcpStream::connect_loopback(static_cast<std::uint16_t>(std::atoi(port)), std::chrono::seconds(5));
  if (!s) {
    std::fprintf(stderr, "relay peer: %s\n", s.error().c_str());
    return 2;
  }
  (void)s->set_nodelay();
  if (!s->write_all(std::string("{\"hello\":\"") + token + "\",\"link\":\"bench peer\"}\n")) return 2;

  std::vector<std::pair<std::int64_t, std::int64_t>> arrivals;
  arrivals.reserve(1 << 16);
  std::vector<char> buf(64 * 1024);
  std::string pending, answer;
  while (true) {
    auto n = s->read_some(buf);
    if (!n || *n == 0) return 0;
    const std::int64_t t = now_ns();
    pending.append(buf.data(), *n);
    std::size_t from = 0;
    for (std::size_t lf; (lf = pending.find('\n', from)) != std::string::npos; from = lf + 1) {
      const std::string_view line = std::string_view(pending).substr(from, lf - from);
      const std::int64_t id = number_after(line, "\"id\":");
      if (line.find("\"m\":\"bench.ping\"") != std::string_view::npos) arrivals.emplace_back(id, t);
      if (line.find("\"m\":\"bench.done\"") != std::string_view::npos) {
        if (std::FILE* f = std::fopen(out, "w")) {
          for (const auto& [i, at] : arrivals) std::fprintf(f, "%lld %lld\n", static_cast<long long>(i), static_cast<long long>(at));
          std::fclose(f);
        }
      }
      answer = "{\"id\":" + std::to_string(id) + ",\"ok\":true}\n";
      if (!s->write_all(answer)) return 0;
    }
    pending.erase(0, from);
  }
}
