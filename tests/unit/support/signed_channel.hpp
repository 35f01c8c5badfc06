#pragma once
// A signed channel on a loopback server for tests: a fresh key pair, a manifest published with its
// signature at /ch/manifest.json(.sig), and files served beside it with their size and digest.
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include "common/json.hpp"
#include "common/sha256.hpp"
#include "common/text.hpp"
#include "channel_signing.hpp"
#include "http_server.hpp"

namespace hv::test {

inline std::string sha256_hex(std::string_view bytes) {
  auto d = sha256(bytes);
  return hex_lower(std::string_view(reinterpret_cast<const char*>(d->data()), d->size()));
}

inline std::string random_bytes(std::size_t n, unsigned seed = 7) {
  std::mt19937 gen(seed);
  std::string out(n, '\0');
  for (auto& c : out) c = static_cast<char>(gen());
  return out;
}

class SignedChannel {
 public:
  std::string manifest_url() const { return server.url("/ch/manifest.json"); }
  std::string key_hex() const { return keys.public_hex(); }

  void publish(const json& manifest) {
    const std::string body = manifest.dump();
    server.serve("/ch/manifest.json", ok_body(body));
    server.serve("/ch/manifest.json.sig", ok_body(keys.sign_hex(body)));
  }

  // Serves the bytes at /ch/<name> and answers their FileRef, its address relative to the manifest.
  json file(const std::string& name, const std::string& bytes) {
    server.serve("/ch/" + name, ok_body(bytes));
    return json{{"url", name}, {"sha256", sha256_hex(bytes)}, {"size", bytes.size()}};
  }

  // Requests for anything but the manifest and its signature.
  std::size_t file_requests() const {
    std::size_t n = 0;
    for (const auto& r : server.requests()) n += r.target.rfind("/ch/manifest.json", 0) != 0;
    return n;
  }

  LoopbackHttpServer server;
  TestKeyPair keys;
};

}  // namespace hv::test
