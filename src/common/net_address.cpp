#include "common/net_address.hpp"

#include <netinet/in.h>

#include <cstdint>
#include <cstring>

namespace hv {

namespace {

bool v4_is_public(std::uint32_t a) {
  auto in = [a](std::uint32_t net, int bits) {
    const std::uint32_t mask = bits == 0 ? 0 : ~std::uint32_t{0} << (32 - bits);
    return (a & mask) == net;
  };
  return !(in(0x00000000, 8) ||     // "this" network
           in(0x0A000000, 8) ||     // 10/8
           in(0x64400000, 10) ||    // 100.64/10, carrier-grade NAT
           in(0x7F000000, 8) ||     // loopback
           in(0xA9FE0000, 16) ||    // link-local
           in(0xAC100000, 12) ||    // 172.16/12
           in(0xC0000000, 24) ||    // 192.0.0/24
           in(0xC0000200, 24) ||    // documentation
           in(0xC0A80000, 16) ||    // 192.168/16
           in(0xC6120000, 15) ||    // benchmarking
           in(0xC6336400, 24) ||    // documentation
           in(0xCB007100, 24) ||    // documentation
           in(0xE0000000, 4) ||     // multicast
           in(0xF0000000, 4));      // reserved and broadcast
}

}  // namespace

bool address_is_public(const sockaddr* addr) {
  if (!addr) return false;
  if (addr->sa_family == AF_INET) {
    sockaddr_in v4;
    std::memcpy(&v4, addr, sizeof v4);
    return v4_is_public(ntohl(v4.sin_addr.s_addr));
  }
  if (addr->sa_family != AF_INET6) return false;
  sockaddr_in6 v6;
  std::memcpy(&v6, addr, sizeof v6);
  const std::uint8_t* b = v6.sin6_addr.s6_addr;
  static constexpr std::uint8_t zero[16] = {};
  auto v4_at = [b](int at) {
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) |
           b[at + 3];
  };
  // ::ffff:a.b.c.d and the old ::a.b.c.d carry an IPv4 address: judge that one.
  const bool mapped = std::memcmp(b, zero, 10) == 0 && b[10] == 0xff && b[11] == 0xff;
  const bool compat = std::memcmp(b, zero, 12) == 0;
  if (mapped || compat) {
    if (compat && std::memcmp(b, zero, 15) == 0) return false;  // :: and ::1
    return v4_is_public(v4_at(12));
  }
  // NAT64 (64:ff9b::a.b.c.d, what DNS64 answers on an IPv6-only network) reaches the embedded
  // IPv4 address through the translator; 6to4 (2002:aabb:ccdd::) tunnels to it. Judge that one.
  static constexpr std::uint8_t nat64[12] = {0x00, 0x64, 0xff, 0x9b};
  if (std::memcmp(b, nat64, 12) == 0) return v4_is_public(v4_at(12));
  if (std::memcmp(b, nat64, 4) == 0) return false;  // the rest of 64:ff9b::/32, 64:ff9b:1::/48 for local use
  if (b[0] == 0x20 && b[1] == 0x02) return v4_is_public(v4_at(2));
  if ((b[0] & 0xfe) == 0xfc) return false;                       // unique local fc00::/7
  if (b[0] == 0xfe && (b[1] & 0xc0) == 0x80) return false;       // link-local fe80::/10
  if (b[0] == 0xfe && (b[1] & 0xc0) == 0xc0) return false;       // site-local fec0::/10
  if (b[0] == 0xff) return false;                                // multicast
  if (b[0] == 0x20 && b[1] == 0x01 && b[2] == 0x0d && b[3] == 0xb8) return false;  // documentation
  return true;
}

}  // namespace hv
