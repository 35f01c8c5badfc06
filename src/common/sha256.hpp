#pragma once
// SHA-256 over bytes that arrive in pieces (OpenSSL EVP underneath).
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "common/result.hpp"

namespace hv {

using Sha256Digest = std::array<std::uint8_t, 32>;

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void update(std::span<const char> bytes);
  void update(std::string_view bytes) { update(std::span<const char>(bytes.data(), bytes.size())); }
  // The digest of everything fed so far; the object is spent afterwards.
  Result<Sha256Digest> finish();

 private:
  struct Ctx;
  std::unique_ptr<Ctx> ctx_;
  bool failed_ = false;
};

Result<Sha256Digest> sha256(std::string_view bytes);

}  // namespace hv
