#pragma once
// A fresh Ed25519 key pair for tests that publish a signed channel, and the signing of manifest
// bytes as the ".sig" file carries it (128 lower-case hexadecimal digits).
#include <sodium.h>

#include <array>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/text.hpp"

namespace hv::test {

struct TestKeyPair {
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> pk{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> sk{};

  TestKeyPair() {
    if (sodium_init() < 0) throw std::runtime_error("sodium_init");
    crypto_sign_keypair(pk.data(), sk.data());
  }

  std::string public_hex() const {
    return hex_lower(std::string_view(reinterpret_cast<const char*>(pk.data()), pk.size()));
  }

  std::string signature_bytes(std::string_view message) const {
    std::array<unsigned char, crypto_sign_BYTES> sig{};
    crypto_sign_detached(sig.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                         message.size(), sk.data());
    return std::string(reinterpret_cast<const char*>(sig.data()), sig.size());
  }

  std::string sign_hex(std::string_view message) const { return hex_lower(signature_bytes(message)); }
};

}  // namespace hv::test
