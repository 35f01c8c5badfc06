/*
 * Checks which IP addresses count as public, meaning outside loopback, private, link-local,
 * shared, multicast and unspecified ranges. Each text address is parsed into a socket address and
 * handed to address_is_public. IPv6 forms that carry an IPv4 address are judged by the address
 * inside.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <string>

#include "common/net_address.hpp"

namespace hv {
namespace {

// Tries IPv4 first and falls back to IPv6. Text that is neither records a test failure, and the
// check then runs on the all-zero address.
bool is_public(const std::string& text) {
  sockaddr_in v4{};
  sockaddr_in6 v6{};
  if (::inet_pton(AF_INET, text.c_str(), &v4.sin_addr) == 1) {
    v4.sin_family = AF_INET;
    return address_is_public(reinterpret_cast<const sockaddr*>(&v4));
  }
  EXPECT_EQ(::inet_pton(AF_INET6, text.c_str(), &v6.sin6_addr), 1) << text;
  v6.sin6_family = AF_INET6;
  return address_is_public(reinterpret_cast<const sockaddr*>(&v6));
}

TEST(NetAddress, OnlyPublicRangesPass) {
  for (const char* inside : {"127.0.0.1", "127.255.0.9", "10.1.2.3", "172.16.0.1", "172.31.255.255", "192.168.1.1",
                             "169.254.169.254", "100.64.0.1", "0.0.0.0", "224.0.0.1", "255.255.255.255", "::1", "::",
                             "fe80::1", "fd00::1", "fc00::1", "ff02::1", "::ffff:127.0.0.1", "::ffff:10.0.0.1",
                             "::ffff:192.168.0.1"}) {
    EXPECT_FALSE(is_public(inside)) << inside;
  }
  for (const char* outside : {"1.1.1.1", "8.8.8.8", "172.15.255.255", "172.32.0.1", "100.128.0.1", "193.0.14.129",
                              "2a00:1450:4001::200e", "::ffff:8.8.8.8", "2606:4700::1111"}) {
    EXPECT_TRUE(is_public(outside)) << outside;
  }
}

// NAT64 (what DNS64 answers on an IPv6-only network) and 6to4 carry an IPv4 address: that
// address decides, so public hosts stay reachable and the local network stays refused.
TEST(NetAddress, EmbeddedIpv4DecidesForNat64And6to4) {
  // NAT64 keeps the IPv4 address in the last 32 bits, 6to4 in the 32 bits after 2002. Each group
  // of hex digits holds two bytes: c0a8:101 is c0, a8, 01, 01, which reads 192.168.1.1.
  const struct {
    const char* address;
    bool is_public;
  } cases[] = {
      {"64:ff9b::808:808", true},           // 8.8.8.8
      {"64:ff9b::1.1.1.1", true},
      {"64:ff9b::7f00:1", false},           // 127.0.0.1
      {"64:ff9b::a00:1", false},            // 10.0.0.1
      {"64:ff9b::c0a8:101", false},         // 192.168.1.1
      {"64:ff9b::a9fe:a9fe", false},        // 169.254.169.254
      {"64:ff9b::", false},                 // 0.0.0.0
      {"64:ff9b:1::808:808", false},        // the local-use NAT64 prefix
      {"64:ff9b:0:0:1::808:808", false},    // inside 64:ff9b::/32 but not the /96
      {"2002:808:808::1", true},            // 6to4 of 8.8.8.8
      {"2002:5db8:d822:1::5", true},        // 6to4 of 93.184.216.34
      {"2002:c0a8:101::1", false},          // 192.168.1.1
      {"2002:7f00:1::1", false},            // 127.0.0.1
      {"2002:a00:1::1", false},             // 10.0.0.1
      {"2002:e000:1::1", false},            // 224.0.0.1
      {"2002::1", false},                   // 0.0.0.0
  };
  for (const auto& c : cases) EXPECT_EQ(is_public(c.address), c.is_public) << c.address;
}

}  // namespace
}  // namespace hv
