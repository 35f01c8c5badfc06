/*
 * Feeds bytes to an OpenSSL digest context; a failure in construction or update is latched in
 * failed_, which turns later updates into no-ops and is reported by finish().
 */
#include "common/sha256.hpp"

#include <openssl/evp.h>

namespace hv {

namespace {
constexpr const char* kShaFailed = "SHA-256 failed";
}

struct Sha256::Ctx {
  EVP_MD_CTX* md = nullptr;
  ~Ctx() { EVP_MD_CTX_free(md); }
};

Sha256::Sha256() : ctx_(std::make_unique<Ctx>()) {
  ctx_->md = EVP_MD_CTX_new();
  failed_ = ctx_->md == nullptr || EVP_DigestInit_ex(ctx_->md, EVP_sha256(), nullptr) != 1;
}

// Defined here, where Ctx is complete, because unique_ptr needs the full type to delete it.
Sha256::~Sha256() = default;

void Sha256::update(std::span<const char> bytes) {
  if (failed_ || bytes.empty()) return;
  failed_ = EVP_DigestUpdate(ctx_->md, bytes.data(), bytes.size()) != 1;
}

Result<Sha256Digest> Sha256::finish() {
  Sha256Digest out{};
  unsigned int len = 0;
  // Short-circuits on failed_, so a null context never reaches OpenSSL.
  if (failed_ || EVP_DigestFinal_ex(ctx_->md, out.data(), &len) != 1 || len != out.size()) {
    failed_ = true;
    return fail(kShaFailed);
  }
  failed_ = true;  // spent: a second finish is an error, not a digest of nothing
  return out;
}

Result<Sha256Digest> sha256(std::string_view bytes) {
  Sha256 h;
  h.update(bytes);
  return h.finish();
}

}  // namespace hv
